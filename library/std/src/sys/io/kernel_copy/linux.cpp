/*
 * Copies bytes between two descriptors, letting the kernel move them where it can and falling back
 * to a read/write loop. copy_fds tries copy_file_range, sendfile and splice in that order, each
 * under its own conditions on the descriptors, and adds up what each one moved. The kernel calls
 * get null offsets, so the descriptors' own positions advance and the next method carries on where
 * the last one stopped. Process-wide flags remember a call the system refuses, so that later
 * copies skip it.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include <kelp/panicking.hpp>
#include <kelp/sys/io/kernel_copy.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::sys::io::kernel_copy {

namespace {

constexpr std::uint8_t CFR_UNTESTED = 0, CFR_UNAVAILABLE = 1, CFR_AVAILABLE = 2;

// Relaxed throughout: each only ever moves one way (untested to a final
// answer, true to false), so a race at worst repeats a probe.
constinit std::atomic<std::uint8_t> cfr_state{CFR_UNTESTED};
constinit std::atomic<bool> sendfile_ok{true};
constinit std::atomic<bool> splice_ok{true};

constexpr std::uint64_t CFR_CHUNK = 0x40000000;      // 1 GiB
constexpr std::uint64_t SPLICE_CHUNK = 0x7ffff000;  // the kernel's own cap on one transfer

// Does copy_file_range exist and is it allowed? With two bad descriptors a
// working call answers EBADF; a missing one ENOSYS, a filtered one EPERM.
bool probe_copy_file_range() {
  const ssize_t r = syscalls().copy_file_range(-1, nullptr, -1, nullptr, 1, 0);
  if (r != -1) panicking::panic("unexpected copy_file_range probe success");
  // Any errno but EBADF counts as unavailable, not just the two named above.
  return errno == EBADF;
}

}  // namespace

std::uint8_t copy_file_range_state() noexcept { return cfr_state.load(std::memory_order_relaxed); }
bool sendfile_available() noexcept { return sendfile_ok.load(std::memory_order_relaxed); }
bool splice_available() noexcept { return splice_ok.load(std::memory_order_relaxed); }
void reset_availability_for_testing() noexcept {
  cfr_state.store(CFR_UNTESTED, std::memory_order_relaxed);
  sendfile_ok.store(true, std::memory_order_relaxed);
  splice_ok.store(true, std::memory_order_relaxed);
}

// Copies until max_len, the end of input or an error. Ended means nothing is left to do; Fallback
// carries the bytes already written, which the caller must count before it tries another method.
CopyResult copy_regular_files(int reader, int writer, std::uint64_t max_len) {
  if (cfr_state.load(std::memory_order_relaxed) == CFR_UNAVAILABLE) return CopyResult::fallback(0);
  if (max_len == 0) return CopyResult::ended(0);
  std::uint64_t written = 0;
  while (written < max_len) {
    const std::uint64_t left = max_len - written;
    // The minimum is taken in 64 bits, so the cast cannot cut off high bits: with 5 GiB left it
    // asks for 1 GiB, not for a truncated remainder.
    const std::size_t chunk = static_cast<std::size_t>(left < CFR_CHUNK ? left : CFR_CHUNK);
    const ssize_t r = syscalls().copy_file_range(reader, nullptr, writer, nullptr, chunk, 0);
    if (r >= 0) {
      // One success settles the question, so a later error needs no probe.
      if (cfr_state.load(std::memory_order_relaxed) == CFR_UNTESTED)
        cfr_state.store(CFR_AVAILABLE, std::memory_order_relaxed);
      // Zero on the first call is not taken as the end of input: some files, such as those under
      // /proc, can answer 0 here and still yield bytes to read. After progress it is the end.
      if (r == 0) return written == 0 ? CopyResult::fallback(0) : CopyResult::ended(written);
      written += static_cast<std::uint64_t>(r);
      continue;
    }
    const int err = errno;
    switch (err) {
      case EOVERFLOW: return CopyResult::fallback(written);
      case ENOSYS:
      case EXDEV:
      case EINVAL:
      case EPERM:
      case EOPNOTSUPP:
      case EBADF:
        // Once bytes have moved, these codes are real failures: the break leads to the error
        // return below, which reports the count.
        if (written != 0) break;
        if (cfr_state.load(std::memory_order_relaxed) == CFR_UNTESTED) {
          // EXDEV, EINVAL and EBADF are about these descriptors: the call
          // itself works. The other three may be the call being refused.
          const bool works = (err == ENOSYS || err == EOPNOTSUPP || err == EPERM) ? probe_copy_file_range() : true;
          cfr_state.store(works ? CFR_AVAILABLE : CFR_UNAVAILABLE, std::memory_order_relaxed);
        }
        return CopyResult::fallback(0);
      default: break;
    }
    return CopyResult::error(kelp::io::Error::from_errno(err), written);
  }
  return CopyResult::ended(written);
}

// The mode picks the flag and the call together, so a refusal of one leaves the other in use.
CopyResult sendfile_splice(SpliceMode mode, int reader, int writer, std::uint64_t len) {
  std::atomic<bool>& available = mode == SpliceMode::Sendfile ? sendfile_ok : splice_ok;
  if (!available.load(std::memory_order_relaxed)) return CopyResult::fallback(0);
  std::uint64_t written = 0;
  while (written < len) {
    const std::uint64_t left = len - written;
    const std::size_t chunk = static_cast<std::size_t>(left < SPLICE_CHUNK ? left : SPLICE_CHUNK);
    // The argument orders differ: sendfile takes the destination first, splice the source.
    const ssize_t r = mode == SpliceMode::Sendfile ? syscalls().sendfile64(writer, reader, nullptr, chunk)
                                                   : syscalls().splice(reader, nullptr, writer, nullptr, chunk, 0);
    // Unlike in copy_regular_files, zero on the first call is the end here too, giving Ended with
    // a count of 0.
    if (r == 0) break;
    if (r > 0) {
      written += static_cast<std::uint64_t>(r);
      continue;
    }
    const int err = errno;
    switch (err) {
      case ENOSYS:
      case EPERM:
        // A refusal must come before any byte has moved, since the fallback below reports 0.
        KELP_ASSERT_EQ(written, std::uint64_t{0});
        available.store(false, std::memory_order_relaxed);
        return CopyResult::fallback(0);
      // EINVAL is about this pair of descriptors, so the flag stays set for other pairs.
      case EINVAL:
        KELP_ASSERT_EQ(written, std::uint64_t{0});
        return CopyResult::fallback(0);
      case EOVERFLOW:
        if (mode == SpliceMode::Sendfile) return CopyResult::fallback(written);
        break;
      default: break;
    }
    return CopyResult::error(kelp::io::Error::from_errno(err), written);
  }
  return CopyResult::ended(written);
}

FdMeta classify(int fd) {
  kelp::io::Result<sys::fs::unix::FileAttr> attr = sys::fs::unix::fstat(fd);
  // A failed fstat is not reported to the caller; the descriptor is kept without attributes.
  if (attr.is_err()) return FdMeta{fd, None};
  return FdMeta{fd, Option<sys::fs::unix::FileAttr>(attr.value_unchecked())};
}

namespace {

// read/write through 8192 bytes on the stack, EINTR retried on both sides.
kelp::io::Result<std::uint64_t> copy_loop(int reader, int writer) {
  std::uint8_t buf[8192];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t n = syscalls().read(reader, buf, sizeof buf);
    if (n == 0) return total;
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(kelp::io::Error::last_errno());
    }
    // A write may take less than asked: after 5000 of 8192 bytes, the next call starts at buf +
    // 5000 and asks for 3192.
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      const ssize_t w = syscalls().write(writer, buf + done, static_cast<std::size_t>(n) - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return Err(kelp::io::Error::last_errno());
      }
      // Retrying a write that takes nothing could loop forever.
      if (w == 0) return Err(KELP_IO_CONST_ERROR(kelp::io::ErrorKind::WriteZero, "failed to write whole buffer"));
      done += static_cast<std::size_t>(w);
    }
    total += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

kelp::io::Result<std::uint64_t> copy_fds(const FdMeta& reader, const FdMeta& writer, CopyPolicy policy) {
  std::uint64_t total = 0;
  // The count is added before the kind is looked at, so a partial copy that falls back is still in
  // the total. An Err makes KELP_TRY_VOID leave copy_fds.
  auto step = [&total](CopyResult r, bool& done) -> kelp::io::Result<void> {
    total += r.count();
    switch (r.kind()) {
      case CopyResult::Kind::Ended: done = true; return {};
      case CopyResult::Kind::Error: return Err(std::move(r).take_error());
      case CopyResult::Kind::Fallback: return {};
    }
    return {};
  };
  bool done = false;
  if (writer.is_file() && reader.copy_source()) {
    KELP_TRY_VOID(step(copy_regular_files(reader.fd, writer.fd, NO_LIMIT), done));
    if (done) return total;
  }
  // sendfile for a file source into anything but a pipe or a socket; a
  // pipe on either side goes by splice.
  if (reader.copy_source() && !writer.is_fifo() && !writer.is_socket()) {
    KELP_TRY_VOID(step(sendfile_splice(SpliceMode::Sendfile, reader.fd, writer.fd, NO_LIMIT), done));
    if (done) return total;
  }
  if (policy.allow_splice && (reader.is_fifo() || writer.is_fifo())) {
    KELP_TRY_VOID(step(sendfile_splice(SpliceMode::Splice, reader.fd, writer.fd, NO_LIMIT), done));
    if (done) return total;
  }
  KELP_TRY(const std::uint64_t rest, copy_loop(reader.fd, writer.fd));
  return total + rest;
}

}  // namespace kelp::sys::io::kernel_copy
