// The whole public API of kelpstd.
//
//   #include <kelp/kelp.hpp>
//   kelp::String s = kelp::format("{:>8}|{:#x}", "name", 255u);
//
// The interop headers are opt-in and not included here, so that the
// umbrella parses no slower than <fmt/format.h>: <kelp/fmt/debug_containers.hpp>
// (Debug of std containers), <kelp/net/sockaddr_interop.hpp> (sockaddr),
// <kelp/time/chrono.hpp> (std::chrono) and <kelp/path/std_filesystem.hpp>
// (std::filesystem). The threads and locks are in: they sit on
// <kelp/detail/atomic.hpp> (the __atomic builtins) rather than <atomic>,
// which alone would take the umbrella past <fmt/format.h>.
#pragma once

#include <kelp/config.hpp>
#include <kelp/version.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/float.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/ascii/escape.hpp>
#include <kelp/bstr/byte_str.hpp>
#include <kelp/char_/escape.hpp>
#include <kelp/slice/escape_ascii.hpp>
#include <kelp/str/escape.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/panicking.hpp>
#include <kelp/char_/whitespace.hpp>
#include <kelp/char_/case_mapping.hpp>
#include <kelp/char_/properties.hpp>
#include <kelp/unicode/conversions.hpp>
#include <kelp/unicode/printable.hpp>
#include <kelp/unicode/unicode_data.hpp>
#include <kelp/str/case_conversion.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/trim.hpp>
#include <kelp/str/utf8_chunks.hpp>
#include <kelp/str/utf8_error.hpp>
#include <kelp/wtf8/wtf8.hpp>
#include <kelp/string/string.hpp>
#include <kelp/alloc/error_hook.hpp>
#include <kelp/alloc/global.hpp>
#include <kelp/alloc/layout_error.hpp>
#include <kelp/alloc/system.hpp>
#include <kelp/borrow/cow_str.hpp>
#include <kelp/collections/btree/map.hpp>
#include <kelp/ffi/c_str.hpp>
#include <kelp/ffi/c_string.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>
#include <kelp/rc/layout.hpp>
#include <kelp/slice/sort.hpp>
#include <kelp/string/errors.hpp>
#include <kelp/sync/layout.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/wtf8/wtf8_buf.hpp>
#include <kelp/time/duration.hpp>
#include <kelp/sys/pal/unix/time.hpp>
#include <kelp/time/instant.hpp>
#include <kelp/time/system_time.hpp>
#include <kelp/net/addr_parse_error.hpp>
#include <kelp/net/display_buffer.hpp>
#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/path/components.hpp>
#include <kelp/path/path.hpp>
#include <kelp/sys/os_str/bytes.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/copy.hpp>
#include <kelp/io/cursor.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/io/pipe.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/util.hpp>
#include <kelp/io/write.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/io/stdio.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/error/error.hpp>
#include <kelp/io/error_kind.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/seek.hpp>
#include <kelp/num/try_from_int_error.hpp>
#include <kelp/num/parse.hpp>
#include <kelp/num/parse_float_error.hpp>
#include <kelp/num/parse_int_error.hpp>
#include <kelp/num/nonzero.hpp>
#include <kelp/char_/convert.hpp>
#include <kelp/str/parse.hpp>
#include <kelp/fs/dir.hpp>
#include <kelp/fs/fs.hpp>
#include <kelp/fs/file.hpp>
#include <kelp/fs/metadata.hpp>
#include <kelp/fs/open_options.hpp>
#include <kelp/fs/try_lock_error.hpp>
#include <kelp/panicking/panic_count.hpp>
#include <kelp/panic/panic.hpp>
#include <kelp/panic/payload.hpp>
#include <kelp/rt/rt.hpp>
#include <kelp/sync/annotations.hpp>
#include <kelp/sync/condvar.hpp>
#include <kelp/sync/mutex.hpp>
#include <kelp/sync/nonpoison.hpp>
#include <kelp/sync/poison.hpp>
#include <kelp/sync/rwlock.hpp>
#include <kelp/sync/wait_timeout_result.hpp>
#include <kelp/sys/pal/unix/futex.hpp>
#include <kelp/sys/sync/condvar/futex.hpp>
#include <kelp/sys/sync/mutex/futex.hpp>
#include <kelp/sys/sync/rwlock/futex.hpp>
#include <kelp/cell/lazy_cell.hpp>
#include <kelp/cell/once_cell.hpp>
#include <kelp/sync/barrier.hpp>
#include <kelp/sync/lazy_lock.hpp>
#include <kelp/sync/once.hpp>
#include <kelp/sync/once_lock.hpp>
#include <kelp/sync/reentrant_lock.hpp>
#include <kelp/sys/sync/once/futex.hpp>
#include <kelp/thread/spawn.hpp>
#include <kelp/thread/thread.hpp>
#include <kelp/sync/mpmc.hpp>
