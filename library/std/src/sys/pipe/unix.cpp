/*
 * Creates pipes as pairs of owned descriptors, duplicates either end and formats both for debug
 * output.
 */
#include <fcntl.h>
#include <unistd.h>

#include <kelp/fmt/builders.hpp>
#include <kelp/io/pipe.hpp>
#include <kelp/sys/check_ret.hpp>
#include <kelp/sys/syscall_table.hpp>

namespace kelp::io {

Result<Pipe> pipe() {
  int fds[2] = {-1, -1};
  // O_CLOEXEC is set as the pipe is created; a separate fcntl would leave a gap in which another
  // thread's fork and exec could inherit the ends.
  KELP_TRY_VOID(sys::check_ret(sys::syscalls().pipe2(fds, O_CLOEXEC)));
  // Owned before the second descriptor is looked at, so a panic there cannot leak the read end.
  os::fd::OwnedFd r = os::fd::OwnedFd::from_raw_fd(fds[0]);
  if (fds[1] == -1) {
    // r closes the read end on the way out of the panic.
    (void)os::fd::OwnedFd::from_raw_fd(fds[1]);
  }
  return Pipe{PipeReader(std::move(r)), PipeWriter(os::fd::OwnedFd::from_raw_fd(fds[1]))};
}

Result<PipeReader> PipeReader::try_clone() const {
  // The clone is a new descriptor for the same pipe end; readers see the end of input only when
  // every write end is closed.
  KELP_TRY(sys::fd::unix::FileDesc fd, fd_.try_clone());
  return PipeReader(std::move(fd).into_inner());
}

Result<PipeWriter> PipeWriter::try_clone() const {
  KELP_TRY(sys::fd::unix::FileDesc fd, fd_.try_clone());
  return PipeWriter(std::move(fd).into_inner());
}

namespace detail {
fmt::Result debug_pipe_reader(const void* value, fmt::Formatter& f) {
  const int fd = static_cast<const PipeReader*>(value)->as_raw_fd();
  return f.debug_tuple("PipeReader").field(fd).finish();
}
fmt::Result debug_pipe_writer(const void* value, fmt::Formatter& f) {
  const int fd = static_cast<const PipeWriter*>(value)->as_raw_fd();
  return f.debug_tuple("PipeWriter").field(fd).finish();
}
}  // namespace detail

}  // namespace kelp::io
