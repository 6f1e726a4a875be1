// The repair of closed standard descriptors at start, through the
// system-call seam: the poll path, the fcntl fallback when poll is refused,
// one /dev/null opened and duplicated for the others.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <kelp/rt/rt_impl.hpp>
#include <kelp/sys/syscall_testing.hpp>

namespace {

int opens = 0;
int dups = 0;

int counting_open(const char* path, int flags, unsigned mode) {
  ++opens;
  return kelp::sys::real_syscalls().open64(path, flags, mode);
}
int counting_dup(int fd) {
  ++dups;
  return kelp::sys::real_syscalls().dup(fd);
}
int refused_poll(struct pollfd*, unsigned long, int) {
  errno = EINVAL;
  return -1;
}

// Bit fd set when descriptor fd (0..2) is open on /dev/null.
int null_fds() {
  struct stat null_st;
  if (::stat("/dev/null", &null_st) != 0) return 100;
  int bits = 0;
  for (int fd = 0; fd < 3; ++fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_st.st_rdev) bits |= 1 << fd;
  }
  return bits;
}

// In a child: closes `closed`, repairs, exits with the /dev/null bits, the
// opens and the dups packed into one byte.
int repair_in_child(std::initializer_list<int> closed, bool refuse_poll) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto& t = kelp::sys::testing::syscalls_mut();
    t.open64 = counting_open;
    t.dup = counting_dup;
    if (refuse_poll) t.poll = refused_poll;
    // Keep the answer's channel away from 0..2: the exit status.
    for (int fd : closed) ::close(fd);
    kelp::sys::pal::unix::sanitize_standard_fds();
    int bits = 0;
    for (int fd : closed) bits |= null_fds() & (1 << fd);
    ::_exit(bits | opens << 3 | dups << 5);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SanitizeFds, ClosedDescriptorsAreFilledFromOneDevNull) {
  for (bool refuse : {false, true}) {
    EXPECT_EQ(repair_in_child({1}, refuse), 1 << 1 | 1 << 3) << refuse;
    EXPECT_EQ(repair_in_child({0, 2}, refuse), (1 | 4) | 1 << 3 | 1 << 5) << refuse;
    EXPECT_EQ(repair_in_child({0, 1, 2}, refuse), 7 | 1 << 3 | 2 << 5) << refuse;
    EXPECT_EQ(repair_in_child({}, refuse), 0) << refuse;
  }
}

}  // namespace
