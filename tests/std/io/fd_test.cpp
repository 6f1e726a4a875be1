// Owned descriptors and FileDesc: ownership (closed exactly once), cloning,
// flags, the system calls each operation makes (observed and faked through
// the system-call seam), and reading and writing real files and pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/sys/fd/unix/file_desc.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::os::fd::BorrowedFd;
using kelp::os::fd::OwnedFd;
using kelp::sys::fd::unix::FileDesc;
namespace io = kelp::io;

std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }
// Only a view: the bytes must outlive the span. The length comes from the string_view, so zero
// bytes inside are kept.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Linux lists the open descriptors of the process under /proc/self/fd. This tells that the number
// is in use, not by whom: the kernel hands out freed numbers again, so a check for "closed" must
// come before something else is opened.
bool is_open(int fd) { return ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) == 0; }

// What the fakes saw; reset by the fixture.
struct Seen {
  std::vector<int> closed;
  std::vector<int> iovcnt;
  // Byte counts asked of the faked calls. EachErrnoIsReportedOnceWithoutRetry pushes 0 instead and
  // uses only the number of entries.
  std::vector<std::size_t> counts;
  std::vector<std::pair<int, long>> fcntls;
  int fail_errno = 0;       // the next faked call fails with this
  int fail_times = 0;       // this many times
  std::size_t short_to = 0; // writes take at most this much (0: all)
};
// Global because the fakes are captureless lambdas and have no other place to keep state.
Seen seen;

// Restores the real system calls after each test.
class Seam : public testing::Test {
 protected:
  void SetUp() override {
    // Saved before the test body installs its fakes, and put back in TearDown, which gtest runs
    // even after a failed ASSERT. The table is shared, so a fake left behind would reach later
    // tests. Locals of the test body are destroyed before that, so their closes still go through
    // the fake.
    saved_ = kelp::sys::testing::syscalls_mut();
    seen = Seen{};
  }
  void TearDown() override { kelp::sys::testing::syscalls_mut() = saved_; }
  kelp::sys::SyscallTable saved_{};
};

struct Pipe {
  Pipe() {
    int fds[2];
    // Aborts because gtest's ASSERT macros return from the function, which a constructor does not
    // allow.
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    reader = fds[0];
    writer = fds[1];
  }
  // Bare numbers without a destructor: each test must pass both ends to an owning type or close
  // them itself.
  int reader, writer;
};

// A temporary file holding `content`, removed at the end.
struct TempFile {
  explicit TempFile(std::string_view content) {
    // A writable array, because mkstemp replaces the X characters in place.
    char tmpl[] = "/tmp/kelp_fd_test_XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    path = tmpl;
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    ::close(fd);
  }
  ~TempFile() { ::unlink(path.c_str()); }
  // Each call opens the file anew with its own offset, starting at 0. The caller owns the result;
  // a failure gives -1, which from_raw_fd refuses with a panic.
  int open(int flags = O_RDWR) const { return ::open(path.c_str(), flags | O_CLOEXEC); }
  std::string path;
};

using FdOwnership = Seam;

TEST_F(FdOwnership, ClosedExactlyOnceThroughDropsMovesAndClones) {
  kelp::sys::testing::syscalls_mut().close = [](int fd) {
    seen.closed.push_back(fd);
    return kelp::sys::real_syscalls().close(fd);
  };
  Pipe p;
  int a = p.reader, b = p.writer, c;
  {
    OwnedFd one = OwnedFd::from_raw_fd(a);
    OwnedFd two = std::move(one);  // the moved-from one owns nothing
    EXPECT_EQ(one.as_raw_fd(), -1);
    OwnedFd three = OwnedFd::from_raw_fd(b);
    three = std::move(two);  // closes b, takes a
    // Checked before the clone below, which asks for the lowest free number and may well be given
    // b again.
    EXPECT_EQ(seen.closed, std::vector<int>{b});
    EXPECT_FALSE(is_open(b));
    auto copy = three.try_clone();
    ASSERT_TRUE(copy.is_ok());
    c = copy.value().as_raw_fd();
    EXPECT_TRUE(is_open(a));
    EXPECT_TRUE(is_open(c));
    FileDesc fd(std::move(copy).unwrap());
    FileDesc moved = std::move(fd);
  }
  EXPECT_FALSE(is_open(a));
  EXPECT_FALSE(is_open(c));
  // b was closed by the assignment to three. At the brace locals go in reverse order: moved closes
  // c, the emptied fd and copy close nothing, and three closes a.
  std::vector<int> want{b, c, a};
  EXPECT_EQ(seen.closed, want);

  // into_raw_fd gives the descriptor up: nothing is closed.
  Pipe q;
  seen.closed.clear();
  {
    FileDesc fd = FileDesc::from_raw_fd(q.reader);
    int raw = std::move(fd).into_raw_fd();
    EXPECT_EQ(raw, q.reader);
  }
  EXPECT_TRUE(seen.closed.empty());
  EXPECT_TRUE(is_open(q.reader));
  ::close(q.reader);
  ::close(q.writer);
}

TEST_F(FdOwnership, CloseFailureIsIgnored) {
  kelp::sys::testing::syscalls_mut().close = [](int fd) {
    seen.closed.push_back(fd);
    // The descriptor is really closed before the failure is reported, as Linux does when close
    // fails. A second attempt could hit a number that another thread has just been given, so one
    // call per descriptor is expected.
    kelp::sys::real_syscalls().close(fd);
    errno = EIO;
    return -1;
  };
  Pipe p;
  { OwnedFd fd = OwnedFd::from_raw_fd(p.reader); }
  { OwnedFd fd = OwnedFd::from_raw_fd(p.writer); }
  EXPECT_EQ(seen.closed, (std::vector<int>{p.reader, p.writer}));
}

TEST(FdClone, CloneOfStdinIsAboveTwoAndCloseOnExec) {
  OwnedFd in = OwnedFd::from_raw_fd(::dup(0));
  std::vector<OwnedFd> copies;
  // The copies are kept in the vector so that their numbers stay taken and each round must get a
  // new one.
  for (int i = 0; i < 4; ++i) {
    auto c = BorrowedFd::borrow_raw(0).try_clone_to_owned();
    ASSERT_TRUE(c.is_ok());
    EXPECT_GE(c.value().as_raw_fd(), 3);
    EXPECT_NE(::fcntl(c.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
    copies.push_back(std::move(c).unwrap());
  }
  // The FileDesc is a temporary that closes its descriptor at the end of this statement; the clone
  // in d stays open independently.
  auto d = FileDesc::from_raw_fd(std::move(in).into_raw_fd()).try_clone();
  ASSERT_TRUE(d.is_ok());
  EXPECT_GE(d.value().as_raw_fd(), 3);
  EXPECT_NE(::fcntl(d.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
}

using FdCloneFault = Seam;

TEST_F(FdCloneFault, CloneFailureIsTheErrno) {
  kelp::sys::testing::syscalls_mut().fcntl = [](int, int cmd, long arg) {
    seen.fcntls.emplace_back(cmd, arg);
    errno = EMFILE;
    return -1;
  };
  auto c = BorrowedFd::borrow_raw(0).try_clone_to_owned();
  ASSERT_TRUE(c.is_err());
  EXPECT_EQ(c.error().os_code(), kelp::Some(EMFILE));
  ASSERT_EQ(seen.fcntls.size(), 1u);
  // The third argument is the lowest number allowed, which keeps clones off 0, 1 and 2. One
  // recorded call means that there is no second try with another command.
  EXPECT_EQ(seen.fcntls[0], (std::pair<int, long>{F_DUPFD_CLOEXEC, 3}));
}

TEST(Fd, MinusOneIsRefused) {
  // -1 is what a failed open or dup returns and what a moved-from OwnedFd reports, so it cannot
  // stand for an owned or borrowed descriptor.
  KELP_EXPECT_PANIC_HERE((void)OwnedFd::from_raw_fd(-1), "fd != -1");
  KELP_EXPECT_PANIC_HERE((void)FileDesc::from_raw_fd(-1), "fd != -1");
  KELP_EXPECT_PANIC_HERE((void)BorrowedFd::borrow_raw(-1), "fd != -1");
}

TEST(FdDebug, Forms) {
  Pipe p;
  FileDesc r = FileDesc::from_raw_fd(p.reader);
  OwnedFd w = OwnedFd::from_raw_fd(p.writer);
  std::string rn = std::to_string(p.reader), wn = std::to_string(p.writer);
  EXPECT_EQ(str(kelp::format("{:?}", w)), "OwnedFd { fd: " + wn + " }");
  EXPECT_EQ(str(kelp::format("{:?}", w.as_fd())), "BorrowedFd { fd: " + wn + " }");
  EXPECT_EQ(str(kelp::format("{:?}", r)), "FileDesc(OwnedFd { fd: " + rn + " })");
  EXPECT_EQ(str(kelp::format("{:#?}", r)), "FileDesc(\n    OwnedFd {\n        fd: " + rn + ",\n    },\n)");
}

TEST(FdFlags, NonblockingIsVisibleThroughGetfl) {
  Pipe p;
  FileDesc r = FileDesc::from_raw_fd(p.reader);
  // The writer has to stay open although nothing is written: once it is closed, reading the empty
  // pipe returns 0 for end of file instead of failing with EAGAIN.
  FileDesc w = FileDesc::from_raw_fd(p.writer);
  ASSERT_TRUE(r.set_nonblocking(true).is_ok());
  EXPECT_NE(::fcntl(p.reader, F_GETFL) & O_NONBLOCK, 0);
  std::uint8_t b[4];
  auto would_block = r.read(b);
  ASSERT_TRUE(would_block.is_err());
  EXPECT_EQ(would_block.error().kind(), io::ErrorKind::WouldBlock);
  ASSERT_TRUE(r.set_nonblocking(false).is_ok());
  EXPECT_EQ(::fcntl(p.reader, F_GETFL) & O_NONBLOCK, 0);
}

using FdCloexec = Seam;

TEST_F(FdCloexec, SetOnlyWhenMissing) {
  kelp::sys::testing::syscalls_mut().fcntl = [](int fd, int cmd, long arg) {
    seen.fcntls.emplace_back(cmd, arg);
    return kelp::sys::real_syscalls().fcntl(fd, cmd, arg);
  };
  FileDesc plain = FileDesc::from_raw_fd(::dup(0));  // dup clears FD_CLOEXEC
  ASSERT_EQ(::fcntl(plain.as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_TRUE(plain.set_cloexec().is_ok());
  EXPECT_NE(::fcntl(plain.as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  // The test's own ::fcntl checks bypass the table, so only the two calls of set_cloexec are
  // recorded: read the flags, then write them. On the second run the bit is already set and the
  // write is left out.
  ASSERT_EQ(seen.fcntls.size(), 2u);
  EXPECT_EQ(seen.fcntls[0].first, F_GETFD);
  EXPECT_EQ(seen.fcntls[1].first, F_SETFD);
  seen.fcntls.clear();
  ASSERT_TRUE(plain.set_cloexec().is_ok());
  ASSERT_EQ(seen.fcntls.size(), 1u);
  EXPECT_EQ(seen.fcntls[0].first, F_GETFD);
}

using FdVectored = Seam;

TEST_F(FdVectored, AtMost1024BuffersPerCall) {
  auto& t = kelp::sys::testing::syscalls_mut();
  t.readv = [](int, const struct iovec*, int n) -> ssize_t { seen.iovcnt.push_back(n); return 0; };
  t.writev = [](int, const struct iovec*, int n) -> ssize_t { seen.iovcnt.push_back(n); return 0; };
  t.preadv = [](int, const struct iovec*, int n, off64_t) -> ssize_t { seen.iovcnt.push_back(n); return 0; };
  t.pwritev = [](int, const struct iovec*, int n, off64_t) -> ssize_t { seen.iovcnt.push_back(n); return 0; };
  FileDesc fd = FileDesc::from_raw_fd(::dup(0));
  std::vector<std::uint8_t> storage(2000);
  // 1024 is the most buffers Linux takes in one call; beyond it the call fails with EINVAL. So
  // 2000 is cut to 1024, while 1024 and 7 pass as they are. With 0 slices the call is still made,
  // with a count of 0.
  for (std::size_t count : {2000u, 1024u, 7u, 0u}) {
    SCOPED_TRACE(count);
    seen.iovcnt.clear();
    std::vector<io::IoSliceMut> m;
    std::vector<io::IoSlice> c;
    for (std::size_t i = 0; i < count; ++i) {
      m.emplace_back(std::span<std::uint8_t>(&storage[i], 1));
      c.emplace_back(std::span<const std::uint8_t>(&storage[i], 1));
    }
    ASSERT_TRUE(fd.read_vectored(m).is_ok());
    ASSERT_TRUE(fd.write_vectored(c).is_ok());
    ASSERT_TRUE(fd.read_vectored_at(m, 5).is_ok());
    ASSERT_TRUE(fd.write_vectored_at(c, 5).is_ok());
    int want = static_cast<int>(std::min<std::size_t>(count, 1024));
    EXPECT_EQ(seen.iovcnt, (std::vector<int>{want, want, want, want}));
  }
}

// More slices than one writev takes, and short writes that end inside a
// slice: write_all_vectored still delivers every byte in order.
TEST_F(FdVectored, WriteAllVectoredCrossesTheBufferLimit) {
  kelp::sys::testing::syscalls_mut().writev = [](int fd, const struct iovec* iov, int n) -> ssize_t {
    seen.iovcnt.push_back(n);
    // Take at most 1500 bytes: the cut falls inside a slice.
    std::size_t budget = 1500;
    ssize_t done = 0;
    for (int i = 0; i < n && budget > 0; ++i) {
      std::size_t take = std::min(iov[i].iov_len, budget);
      ssize_t w = kelp::sys::real_syscalls().write(fd, iov[i].iov_base, take);
      if (w < 0) return done > 0 ? done : -1;
      done += w;
      budget -= static_cast<std::size_t>(w);
    }
    return done;
  };
  Pipe p;
  FileDesc r = FileDesc::from_raw_fd(p.reader);
  FileDesc w = FileDesc::from_raw_fd(p.writer);
  std::string data;
  std::vector<std::string> parts;
  // Lengths cycle through 0, 1 and 2, so every third slice is empty and the total is 3000 bytes.
  // That fits in a pipe's default buffer, so writing everything before reading does not block.
  for (int i = 0; i < 3000; ++i) parts.push_back(std::string(i % 3, static_cast<char>('a' + i % 26)));
  // The slices point into the strings of parts, so parts must be complete first: growing the
  // vector would move short strings and leave the slices dangling.
  std::vector<io::IoSlice> slices;
  for (const auto& part : parts) {
    data += part;
    slices.emplace_back(as_bytes(part));
  }
  ASSERT_TRUE(w.write_all_vectored(slices).is_ok());
  { FileDesc closing = std::move(w); }
  for (int n : seen.iovcnt) EXPECT_LE(n, 1024);
  EXPECT_GE(seen.iovcnt.size(), 2u);
  // The writer was closed in the block above. With it open, read_to_end would wait for an end of
  // file that does not come.
  kelp::Vec<std::uint8_t> got;
  ASSERT_TRUE(r.read_to_end(got).is_ok());
  EXPECT_EQ(std::string(got.begin(), got.end()), data);
}

using FdFaults = Seam;

// A read or write that fails is one call and its errno, EINTR included:
// FileDesc itself never repeats.
TEST_F(FdFaults, EachErrnoIsReportedOnceWithoutRetry) {
  auto& t = kelp::sys::testing::syscalls_mut();
  t.read = [](int, void*, std::size_t) -> ssize_t { seen.counts.push_back(0); errno = seen.fail_errno; return -1; };
  t.write = [](int, const void*, std::size_t) -> ssize_t { seen.counts.push_back(0); errno = seen.fail_errno; return -1; };
  t.pread64 = [](int, void*, std::size_t, off64_t) -> ssize_t { seen.counts.push_back(0); errno = seen.fail_errno; return -1; };
  t.pwrite64 = [](int, const void*, std::size_t, off64_t) -> ssize_t { seen.counts.push_back(0); errno = seen.fail_errno; return -1; };
  struct Case {
    int errnum;
    io::ErrorKind kind;
  };
  const Case cases[] = {
      {EINTR, io::ErrorKind::Interrupted}, {EAGAIN, io::ErrorKind::WouldBlock}, {ENOMEM, io::ErrorKind::OutOfMemory},
      {EBADF, io::ErrorKind::Uncategorized}, {EPIPE, io::ErrorKind::BrokenPipe}, {ENOSPC, io::ErrorKind::StorageFull},
  };
  FileDesc fd = FileDesc::from_raw_fd(::dup(0));
  std::uint8_t b[8];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errnum);
    seen.fail_errno = c.errnum;
    seen.counts.clear();
    io::Result<std::size_t> results[] = {fd.read(b), fd.write(as_bytes("abc")), fd.read_at(b, 3),
                                         fd.write_at(as_bytes("abc"), 3)};
    io::BorrowedBuf bb(b);
    io::BorrowedCursor cur = bb.unfilled();
    auto rb = fd.read_buf(cur);
    ASSERT_TRUE(rb.is_err());
    EXPECT_EQ(rb.error().os_code(), kelp::Some(c.errnum));
    for (auto& r : results) {
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(r.error().os_code(), kelp::Some(c.errnum));
      EXPECT_EQ(r.error().kind(), c.kind);
    }
    // Four calls in results plus the read behind read_buf. EINTR gives the same count as the
    // others, so it was not retried.
    EXPECT_EQ(seen.counts.size(), 5u);
  }
}

// The generic loops over a FileDesc skip EINTR and cope with short counts.
TEST_F(FdFaults, LoopsRetryInterruptionsAndShortCounts) {
  auto& t = kelp::sys::testing::syscalls_mut();
  t.read = [](int fd, void* buf, std::size_t n) -> ssize_t {
    seen.counts.push_back(n);
    if (seen.fail_times > 0) {
      --seen.fail_times;
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().read(fd, buf, std::min<std::size_t>(n, 5));
  };
  t.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    if (seen.fail_times > 0) {
      --seen.fail_times;
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().write(fd, buf, std::min<std::size_t>(n, seen.short_to));
  };
  Pipe p;
  FileDesc r = FileDesc::from_raw_fd(p.reader);
  FileDesc w = FileDesc::from_raw_fd(p.writer);
  seen.fail_times = 2;
  seen.short_to = 3;
  // Two EINTR failures come first, then the 28 bytes go out three at a time: nine full writes and
  // a last one of a single byte.
  ASSERT_TRUE(w.write_all(as_bytes("interrupted, short, complete")).is_ok());
  seen.fail_times = 3;
  std::uint8_t got[28];
  ASSERT_TRUE(r.read_exact(got).is_ok());
  EXPECT_EQ(std::string(got, got + 28), "interrupted, short, complete");
  // Three interrupted calls, which are recorded as well, then six that deliver 5, 5, 5, 5, 5 and 3
  // bytes.
  EXPECT_EQ(seen.counts.size(), 3u + 6u);

  // read_to_end skips interruptions too, and a single read of a FileDesc
  // reports them.
  ASSERT_TRUE(w.write_all(as_bytes("tail")).is_ok());
  { FileDesc closing = std::move(w); }
  seen.fail_times = 1;
  std::uint8_t one[1];
  // The faked EINTR takes nothing from the pipe, so all of "tail" is still there for read_to_end.
  auto once = r.read(one);
  ASSERT_TRUE(once.is_err());
  EXPECT_TRUE(once.error().is_interrupted());
  seen.fail_times = 2;
  kelp::Vec<std::uint8_t> rest;
  auto n = r.read_to_end(rest);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "tail");
}

TEST_F(FdFaults, ReadBufAsksForTheUnfilledPart) {
  kelp::sys::testing::syscalls_mut().read = [](int, void* buf, std::size_t n) -> ssize_t {
    seen.counts.push_back(n);
    // Writes 3 bytes whatever is asked for, so the second request shrinks from 100 to 97 and the
    // buffer ends with 6 filled.
    std::memset(buf, 'z', 3);
    return 3;
  };
  FileDesc fd = FileDesc::from_raw_fd(::dup(0));
  std::uint8_t storage[100];
  io::BorrowedBuf bb = io::BorrowedBuf::from_uninit(storage, sizeof storage);
  io::BorrowedCursor cur = bb.unfilled();
  ASSERT_TRUE(fd.read_buf(cur).is_ok());
  ASSERT_TRUE(fd.read_buf(cur).is_ok());
  EXPECT_EQ(seen.counts, (std::vector<std::size_t>{100, 97}));
  EXPECT_EQ(bb.len(), 6u);
  EXPECT_EQ(bb.init_len(), 6u);  // only what the kernel wrote counts as initialised
}

TEST(FdIo, PositionalAndVectoredOnAFile) {
  TempFile f("0123456789");
  FileDesc fd = FileDesc::from_raw_fd(f.open());
  std::uint8_t b[4];
  auto n = fd.read_at(b, 6);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(std::string(b, b + n.value()), "6789");
  ASSERT_TRUE(fd.write_at(as_bytes("ab"), 2).is_ok());
  std::uint8_t x[3], y[5];
  io::IoSliceMut bufs[] = {io::IoSliceMut(x), io::IoSliceMut(y)};
  // Starts at offset 0, since the positional calls before it do not move the file offset. The file
  // now holds "01ab456789", and its first 8 bytes are split 3 and 5 over x and y.
  auto m = fd.read_vectored(bufs);
  ASSERT_TRUE(m.is_ok());
  EXPECT_EQ(m.value(), 8u);
  EXPECT_EQ(std::string(x, x + 3) + std::string(y, y + 5), "01ab4567");
  std::string p1 = "XY", p2 = "Z";
  io::IoSlice out[] = {io::IoSlice(as_bytes(p1)), io::IoSlice(as_bytes(p2))};
  ASSERT_TRUE(fd.write_vectored_at(out, 0).is_ok());
  auto k = fd.read_vectored_at(bufs, 0);
  ASSERT_TRUE(k.is_ok());
  EXPECT_EQ(std::string(x, x + 3), "XYZ");
  std::uint8_t sb[16];
  io::BorrowedBuf bb = io::BorrowedBuf::from_uninit(sb, sizeof sb);
  io::BorrowedCursor cur = bb.unfilled();
  // The buffer has room for 16 bytes but only 3 are left from offset 7, so the read is short
  // without being an error.
  ASSERT_TRUE(fd.read_buf_at(cur, 7).is_ok());
  EXPECT_EQ(std::string(bb.filled().begin(), bb.filled().end()), "789");
}

TEST(FdIo, ReadToEndOfFilesAndPipes) {
  // From empty and tiny files over both sides of 8192 to 300000 bytes, which is more than a pipe
  // holds by default.
  for (std::size_t size : {0u, 1u, 32u, 8191u, 8192u, 8193u, 300000u}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    // 31 is odd, so the byte pattern repeats only after 256 bytes, and swapped or shifted pieces
    // are likely to show.
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 31 + 7);
    TempFile f(content);
    FileDesc fd = FileDesc::from_raw_fd(f.open(O_RDONLY));
    kelp::Vec<std::uint8_t> all;
    auto n = fd.read_to_end(all);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), size);
    EXPECT_EQ(std::string(all.begin(), all.end()), content);
    if (size == 0) {
      EXPECT_EQ(all.capacity(), 0u);
    }

    Pipe p;
    FileDesc r = FileDesc::from_raw_fd(p.reader);
    // A large write blocks until the main thread reads, so it needs a thread of its own. The
    // thread owns the writer and closes it on return, which ends read_to_end.
    std::thread writer([&] {
      FileDesc w = FileDesc::from_raw_fd(p.writer);
      (void)w.write_all(as_bytes(content));
    });
    kelp::Vec<std::uint8_t> piped;
    auto pn = r.read_to_end(piped);
    // Joined before the ASSERT, which may return: destroying a thread that is still joinable ends
    // the program.
    writer.join();
    ASSERT_TRUE(pn.is_ok());
    EXPECT_EQ(std::string(piped.begin(), piped.end()), content);
  }
}

TEST(FdIo, ReadToStringAndFormattedWrites) {
  Pipe p;
  FileDesc r = FileDesc::from_raw_fd(p.reader);
  {
    FileDesc w = FileDesc::from_raw_fd(p.writer);
    // Called through the base interface, so the formatted text reaches the pipe by way of
    // FileDesc's io::Write implementation. The end of the block closes the pipe and lets
    // read_to_string finish.
    io::Write& out = w;
    ASSERT_TRUE(io::write(out, "{} + {} = {}\n", 2, 3, 5).is_ok());
  }
  kelp::String s;
  ASSERT_TRUE(r.read_to_string(s).is_ok());
  EXPECT_EQ(str(s), "2 + 3 = 5\n");
}

}  // namespace
