// The whole public API of kelpstd.
//
//   #include <kelp/kelp.hpp>
//   kelp::String s = kelp::format("{:>8}|{:#x}", "name", 255u);
#pragma once

#include <kelp/config.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/panicking.hpp>
#include <kelp/char_/whitespace.hpp>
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
#include <kelp/ffi/c_str.hpp>
#include <kelp/ffi/c_string.hpp>
#include <kelp/raw_vec/raw_vec_inner.hpp>
#include <kelp/rc/layout.hpp>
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
#include <kelp/net/sockaddr_interop.hpp>
