// kelp::io::copy: everything a reader gives, written to a writer.
//
//   #include <kelp/fs/fs.hpp>
//   #include <kelp/io/copy.hpp>
//   auto src = kelp::fs::File::open("/etc/hostname");
//   auto dst = kelp::fs::File::create("/tmp/hostname.copy");
//   if (src.is_ok() && dst.is_ok()) {
//     kelp::io::Result<std::uint64_t> n = kelp::io::copy(src.value(), dst.value());
//   }
//
// When both ends are descriptors (fs::File, a FileRef, os::fd::FileDesc,
// io::PipeReader / io::PipeWriter, the standard stream locks, or a
// BufReader / BufWriter / LineWriter over one of them), the bytes move
// inside the kernel where it can: copy_file_range between regular files,
// sendfile from a regular file, splice when either end is a pipe, each from
// the current positions, and a read/write loop for the rest. A buffered
// writer is flushed first, and what a buffered reader holds is written
// first, so the bytes keep their order. Any other pair goes through an
// 8192-byte buffer (a VecWriter destination, or a buffered writer of at
// least 8192 bytes, is read into directly). Interrupted reads and writes
// are retried. The count is the number of bytes the reader gave; on an
// error the bytes copied before it stay written.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>

namespace kelp::io {

KELP_API Result<std::uint64_t> copy(Read& reader, Write& writer);

}  // namespace kelp::io

#include <kelp/detail/epilogue.hpp>
