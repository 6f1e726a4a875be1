// Copies between two descriptors inside the kernel: copy_file_range(2)
// from file to file, sendfile(2) from a file to anything, splice(2) when one
// side is a pipe. Each primitive says whether it finished, failed, or cannot
// be used here (Fallback), in which case the caller goes on with another
// method from the current file positions.
//
// What the kernel refused is remembered for the whole process: a missing or
// filtered copy_file_range (probed once), sendfile or splice is never tried
// again.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>
#include <utility>

#include <kelp/io/error.hpp>
#include <kelp/option/option.hpp>
#include <kelp/sys/fs/unix/file_attr.hpp>

namespace kelp::sys::io::kernel_copy {

// Ended(count), Error(error, count) or Fallback(count).
class CopyResult {
 public:
  enum class Kind : std::uint8_t { Ended, Error, Fallback };

  static CopyResult ended(std::uint64_t n) noexcept { return CopyResult(Kind::Ended, n, None); }
  static CopyResult fallback(std::uint64_t n) noexcept { return CopyResult(Kind::Fallback, n, None); }
  static CopyResult error(kelp::io::Error e, std::uint64_t n) noexcept {
    return CopyResult(Kind::Error, n, Option<kelp::io::Error>(std::move(e)));
  }

  Kind kind() const noexcept { return kind_; }
  std::uint64_t count() const noexcept { return count_; }
  kelp::io::Error take_error() && noexcept { return std::move(*error_); }

 private:
  CopyResult(Kind k, std::uint64_t n, Option<kelp::io::Error> e) noexcept : kind_(k), count_(n), error_(std::move(e)) {}
  Kind kind_;
  std::uint64_t count_;
  Option<kelp::io::Error> error_;
};

enum class SpliceMode : std::uint8_t { Sendfile, Splice };

// No length limit.
inline constexpr std::uint64_t NO_LIMIT = ~std::uint64_t{0};

// copy_file_range from the reader's position to the writer's, at most
// `max_len` bytes in chunks of at most 1 GiB.
CopyResult copy_regular_files(int reader, int writer, std::uint64_t max_len);
// sendfile or splice of at most `len` bytes in chunks of at most 0x7ffff000.
CopyResult sendfile_splice(SpliceMode mode, int reader, int writer, std::uint64_t len);

// What a descriptor is, for choosing a method: its metadata, or none when
// fstat failed (the error is dropped).
struct FdMeta {
  int fd;
  Option<sys::fs::unix::FileAttr> meta;

  bool is_file() const noexcept { return meta.is_some() && meta->file_type().is_file(); }
  bool is_fifo() const noexcept { return meta.is_some() && meta->file_type().is_fifo(); }
  bool is_socket() const noexcept { return meta.is_some() && meta->file_type().is_socket(); }
  // A regular file of non-zero size: worth a kernel copy.
  bool copy_source() const noexcept { return is_file() && meta->size() != 0; }
};
FdMeta classify(int fd);

// The availability memory: copy_file_range 0 untested, 1 unavailable,
// 2 available; sendfile and splice true until refused.
std::uint8_t copy_file_range_state() noexcept;
bool sendfile_available() noexcept;
bool splice_available() noexcept;
// Forgets every answer (tests only).
void reset_availability_for_testing() noexcept;

// The whole copy between two classified descriptors: copy_file_range,
// sendfile, splice (when `allow_splice` and one side is a pipe) as they
// apply, then a read/write loop of 8192-byte chunks.
struct CopyPolicy {
  bool allow_splice;
};
kelp::io::Result<std::uint64_t> copy_fds(const FdMeta& reader, const FdMeta& writer, CopyPolicy policy);

}  // namespace kelp::sys::io::kernel_copy

#include <kelp/detail/epilogue.hpp>
