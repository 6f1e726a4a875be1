// The kernel copy primitives with their process-wide memory, io::copy over
// every pairing of descriptor and in-memory streams, and io::pipe.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/fs/fs.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/io/copy.hpp>
#include <kelp/io/pipe.hpp>
#include <kelp/sys/io/kernel_copy.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>

#include "support/panic_capture.hpp"

namespace {

namespace kc = kelp::sys::io::kernel_copy;

// Checks in-kernel copying from two sides: the primitives under faked system calls, and io::copy
// and io::pipe on real files, pipes and in-memory streams. The fixture gives each test a temporary
// directory, saves the process-wide syscall table and clears the remembered availability of the
// kernel methods. Tests then overwrite single table entries with fakes that record, refuse or
// misbehave, and read back the result kind, the byte count and the availability state. Since table
// and memory are shared by the whole process, TearDown has to restore both, or one test's refusals
// would steer the next.
class KernelCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/kelp-kcopy-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    saved_ = kelp::sys::testing::syscalls_mut();
    kc::reset_availability_for_testing();
  }
  void TearDown() override {
    kelp::sys::testing::syscalls_mut() = saved_;
    kc::reset_availability_for_testing();
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& n) const { return dir_ + "/" + n; }
  int open_file(const std::string& n, int flags) const {
    const int fd = ::open(path(n).c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << n;
    return fd;
  }
  // Writes with pwrite at offset 0, which leaves the descriptor's own offset at 0, so a kernel
  // copy that reads from the current position sees the whole content.
  int make_file(const std::string& n, const std::string& data) const {
    const int fd = open_file(n, O_RDWR | O_CREAT | O_TRUNC);
    EXPECT_EQ(::pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    return fd;
  }
  // Reads by pread from offset out.size(), so the descriptor's position is not disturbed and a
  // file just written through fd is still read from its start. The loop ends on 0 and on an error
  // alike.
  static std::string read_fd(int fd) {
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0;) out.append(buf, n);
    return out;
  }
  std::string slurp(const std::string& n) const {
    const int fd = ::open(path(n).c_str(), O_RDONLY | O_CLOEXEC);
    std::string out = read_fd(fd);
    ::close(fd);
    return out;
  }
  std::string dir_;
  kelp::sys::SyscallTable saved_{};
};

// The seed fixes the sequence, so a failing comparison can be repeated with the same bytes.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// copy_file_range that moves nothing, only records the chunk asked for.
std::vector<std::size_t> chunks;
// Reports the full length as copied, which lets the copy loop advance through gigabytes without
// data. The descriptors are ignored, so the tests may pass 5 and 6 without opening them.
ssize_t fake_cfr(int, off64_t*, int, off64_t*, std::size_t len, unsigned) {
  chunks.push_back(len);
  return static_cast<ssize_t>(len);
}

TEST_F(KernelCopyTest, CopyFileRangeChunksAtOneGibibyte) {
  chunks.clear();
  kelp::sys::testing::syscalls_mut().copy_file_range = fake_cfr;
  const std::uint64_t three_gib = std::uint64_t{3} << 30;
  // With chunks capped at 1 GiB, 3 GiB + 7 bytes split into three full chunks and one of 7, hence
  // the four calls expected below.
  kc::CopyResult r = kc::copy_regular_files(5, 6, three_gib + 7);
  EXPECT_EQ(r.kind(), kc::CopyResult::Kind::Ended);
  EXPECT_EQ(r.count(), three_gib + 7);
  ASSERT_EQ(chunks.size(), 4u);
  for (std::size_t c : chunks) EXPECT_LE(c, std::size_t{1} << 30);
  EXPECT_EQ(chunks.back(), 7u);
  // State 2 is "available": one successful call is enough to settle it.
  EXPECT_EQ(kc::copy_file_range_state(), 2);
  // A limit of 0 is done at once.
  chunks.clear();
  EXPECT_EQ(kc::copy_regular_files(5, 6, 0).kind(), kc::CopyResult::Kind::Ended);
  EXPECT_TRUE(chunks.empty());
}

TEST_F(KernelCopyTest, CopyFileRangeOnRealFiles) {
  const std::string data = random_bytes(200000, 7);
  const int in = make_file("in", data);
  const int out = open_file("out", O_RDWR | O_CREAT | O_TRUNC);
  ASSERT_EQ(::lseek(in, 0, SEEK_SET), 0);
  // Without a limit the copy can only stop when a call returns 0. Here bytes were moved before
  // that, so the result is Ended; the same 0 on the very first call is a Fallback, as the next
  // case shows.
  kc::CopyResult r = kc::copy_regular_files(in, out, kc::NO_LIMIT);
  EXPECT_EQ(r.kind(), kc::CopyResult::Kind::Ended);
  EXPECT_EQ(r.count(), data.size());
  EXPECT_TRUE(read_fd(out) == data);

  // A pseudo file of size 0: nothing on the first call, Fallback(0).
  const int proc = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(proc, 0);
  kc::CopyResult p = kc::copy_regular_files(proc, out, kc::NO_LIMIT);
  EXPECT_EQ(p.kind(), kc::CopyResult::Kind::Fallback);
  // A count of 0 tells the caller that nothing was consumed, so another method can start from the
  // same position.
  EXPECT_EQ(p.count(), 0u);

  // A destination opened for appending: EBADF, Fallback(0).
  const int app = open_file("app", O_WRONLY | O_CREAT | O_APPEND);
  // The first copy left this offset at the end of the file. Without the rewind a Fallback(0) could
  // also come from having nothing to read, and would prove nothing about the append mode.
  ASSERT_EQ(::lseek(in, 0, SEEK_SET), 0);
  kc::CopyResult a = kc::copy_regular_files(in, app, kc::NO_LIMIT);
  EXPECT_EQ(a.kind(), kc::CopyResult::Kind::Fallback);
  EXPECT_EQ(a.count(), 0u);
  // The refusal concerned this pair of descriptors, not the system call, so the memory still says
  // available.
  EXPECT_EQ(kc::copy_file_range_state(), 2);

  // splice between two regular files: EINVAL, Fallback(0), still available.
  ASSERT_EQ(::lseek(in, 0, SEEK_SET), 0);
  // splice needs a pipe on at least one side, which two regular files cannot offer.
  kc::CopyResult s = kc::sendfile_splice(kc::SpliceMode::Splice, in, out, kc::NO_LIMIT);
  EXPECT_EQ(s.kind(), kc::CopyResult::Kind::Fallback);
  EXPECT_TRUE(kc::splice_available());
  for (int fd : {in, out, proc, app}) ::close(fd);
}

int cfr_errno = 0;
int cfr_calls = 0;
// Takes its errno from a global so that one function serves each row of the case table, and counts
// its calls so that a test can tell a remembered refusal from a repeated one.
ssize_t refusing_cfr(int, off64_t*, int, off64_t*, std::size_t, unsigned) {
  ++cfr_calls;
  errno = cfr_errno;
  return -1;
}

TEST_F(KernelCopyTest, RefusalMemoryForEachErrno) {
  // The call count is 2 in each row for different reasons. With ENOSYS the first copy makes one
  // call plus one probe and the second copy makes none; with EXDEV each copy makes one call and no
  // probe. Only state_after tells the two apart.
  struct Case { int err; std::uint8_t state_after; int calls_for_two_copies; };
  // ENOSYS, EPERM, EOPNOTSUPP: probed (the probe refuses too), unavailable,
  // never called again. The others concern the descriptors: available.
  const Case cases[] = {{ENOSYS, 1, 2}, {EPERM, 1, 2}, {EOPNOTSUPP, 1, 2},
                        {EXDEV, 2, 2},  {EINVAL, 2, 2}, {EBADF, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // Needed for each row, since an unavailable state left by the previous errno would keep the
    // fake from being called at all.
    kc::reset_availability_for_testing();
    cfr_errno = c.err;
    cfr_calls = 0;
    kelp::sys::testing::syscalls_mut().copy_file_range = refusing_cfr;
    for (int i = 0; i < 2; ++i) {
      kc::CopyResult r = kc::copy_regular_files(5, 6, 100);
      EXPECT_EQ(r.kind(), kc::CopyResult::Kind::Fallback);
      EXPECT_EQ(r.count(), 0u);
    }
    EXPECT_EQ(kc::copy_file_range_state(), c.state_after);
    EXPECT_EQ(cfr_calls, c.calls_for_two_copies);
  }
  // Another errno is an error; EOVERFLOW a fallback.
  kc::reset_availability_for_testing();
  // EIO is a real input or output failure, so it must reach the caller instead of being hidden by
  // a switch to another method.
  cfr_errno = EIO;
  EXPECT_EQ(kc::copy_regular_files(5, 6, 100).kind(), kc::CopyResult::Kind::Error);
  cfr_errno = EOVERFLOW;
  EXPECT_EQ(kc::copy_regular_files(5, 6, 100).kind(), kc::CopyResult::Kind::Fallback);
}

TEST_F(KernelCopyTest, AProbeThatSucceedsIsAFault) {
  // The fake tells the probe from the copy by its first descriptor: the copy passes 5 and gets
  // ENOSYS, which starts the probe with -1. No kernel can copy from descriptor -1, so a success
  // there contradicts itself and has to panic.
  kelp::sys::testing::syscalls_mut().copy_file_range = [](int a, off64_t*, int, off64_t*, std::size_t,
                                                          unsigned) -> ssize_t {
    if (a == -1) return 0;
    errno = ENOSYS;
    return -1;
  };
  KELP_EXPECT_PANIC((void)kc::copy_regular_files(5, 6, 100), "unexpected copy_file_range probe success");
}

int sendfile_errno = 0;
ssize_t refusing_sendfile(int, int, off64_t*, std::size_t) {
  errno = sendfile_errno;
  return -1;
}

TEST_F(KernelCopyTest, SendfileAndSpliceRefusals) {
  // A fallback does not imply that the method is written off: EINVAL and EOVERFLOW fall back for
  // this copy only, while ENOSYS and EPERM also clear the availability.
  struct Case { int err; kc::CopyResult::Kind kind; bool still_available; };
  const Case cases[] = {{ENOSYS, kc::CopyResult::Kind::Fallback, false},
                        {EPERM, kc::CopyResult::Kind::Fallback, false},
                        {EINVAL, kc::CopyResult::Kind::Fallback, true},
                        {EOVERFLOW, kc::CopyResult::Kind::Fallback, true},
                        {EIO, kc::CopyResult::Kind::Error, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    kc::reset_availability_for_testing();
    sendfile_errno = c.err;
    kelp::sys::testing::syscalls_mut().sendfile64 = refusing_sendfile;
    kc::CopyResult r = kc::sendfile_splice(kc::SpliceMode::Sendfile, 5, 6, 100);
    EXPECT_EQ(r.kind(), c.kind);
    EXPECT_EQ(kc::sendfile_available(), c.still_available);
    // sendfile and splice are remembered separately, so refusing one must leave the other usable.
    EXPECT_TRUE(kc::splice_available());
  }
  // Once refused, never called: the table entry would now crash the test.
  kc::reset_availability_for_testing();
  // This first call exists only to store the refusal; the entry may become null only after it.
  sendfile_errno = EPERM;
  (void)kc::sendfile_splice(kc::SpliceMode::Sendfile, 5, 6, 100);
  kelp::sys::testing::syscalls_mut().sendfile64 = nullptr;
  EXPECT_EQ(kc::sendfile_splice(kc::SpliceMode::Sendfile, 5, 6, 100).kind(), kc::CopyResult::Kind::Fallback);
}

// --- io::copy ---

class StringReader final : public kelp::io::Read {
 public:
  // step caps one read, so the number of reads can be chosen independently of the buffer the copy
  // offers.
  explicit StringReader(std::string s, std::size_t step) : s_(std::move(s)), step_(step) {}
  // Alternates between an Interrupted error and data, starting with the error. Each successful
  // read, including the final one of 0 bytes, therefore comes after an interruption that the copy
  // has to retry without losing or repeating bytes.
  kelp::io::Result<std::size_t> read(std::span<std::uint8_t> buf) override {
    if (interrupt_next_) {
      interrupt_next_ = false;
      return kelp::Err(kelp::io::Error(kelp::io::ErrorKind::Interrupted));
    }
    interrupt_next_ = true;
    // Once pos_ reaches the size the minimum is 0, which is how the end of the stream is reported.
    std::size_t n = std::min({buf.size(), step_, s_.size() - pos_});
    std::memcpy(buf.data(), s_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::string s_;
  std::size_t step_, pos_ = 0;
  bool interrupt_next_ = true;
};

// Accepts at most 1000 bytes per call, so a 3000-byte piece takes three writes and a copy that
// ignored the returned count would lose data.
class StringWriter final : public kelp::io::Write {
 public:
  kelp::io::Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    const std::size_t n = std::min<std::size_t>(buf.size(), 1000);
    out.append(reinterpret_cast<const char*>(buf.data()), n);
    return n;
  }
  kelp::io::Result<void> flush() override { return {}; }
  std::string out;
};

TEST_F(KernelCopyTest, IoCopyBetweenInMemoryStreams) {
  const std::string data = random_bytes(100000, 8);
  StringReader r(data, 3000);
  StringWriter w;
  auto n = kelp::io::copy(r, w);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), data.size());
  EXPECT_TRUE(w.out == data);

  // Into a byte vector: read straight into its room.
  StringReader r2(data, 50000);
  kelp::Vec<std::uint8_t> v;
  kelp::io::VecWriter vw(v);
  auto n2 = kelp::io::copy(r2, vw);
  ASSERT_TRUE(n2.is_ok());
  EXPECT_EQ(n2.value(), data.size());
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(v.data()), v.len()) == data);
}

TEST_F(KernelCopyTest, IoCopyBetweenFilesAndPipes) {
  const std::string data = random_bytes(1 << 20, 9);
  ::close(make_file("in", data));
  auto in = kelp::fs::File::open(path("in").c_str());
  auto out = kelp::fs::File::create(path("out").c_str());
  ASSERT_TRUE(in.is_ok() && out.is_ok());
  // From the current position.
  ASSERT_TRUE(in.value().seek(kelp::io::SeekFrom::Start(100)).is_ok());
  auto n = kelp::io::copy(in.value(), out.value());
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), data.size() - 100);
  EXPECT_TRUE(slurp("out") == data.substr(100));

  // File to pipe (splice) with a reader thread, then pipe to file.
  auto p = kelp::io::pipe();
  ASSERT_TRUE(p.is_ok());
  kelp::io::Pipe& ends = p.value();
  std::string received;
  // The reader has to run at the same time: 1 MiB exceeds the default capacity of a Linux pipe, so
  // the sending copy would block forever with nobody draining it. The thread uses only the read
  // end, the main thread only the write end.
  std::thread reader([&] {
    auto out2 = kelp::fs::File::create(path("out2").c_str());
    ASSERT_TRUE(out2.is_ok());
    auto m = kelp::io::copy(ends.reader, out2.value());
    ASSERT_TRUE(m.is_ok());
    EXPECT_EQ(m.value(), data.size());
    received = slurp("out2");
  });
  // The earlier copy left the file at its end, so sending again needs a rewind.
  ASSERT_TRUE(in.value().seek(kelp::io::SeekFrom::Start(0)).is_ok());
  kelp::fs::FileRef in_ref = in.value().by_ref();
  auto sent = kelp::io::copy(in_ref, ends.writer);
  { kelp::io::PipeWriter closed = std::move(ends.writer); }
  // The reader's copy ends only when the write end is closed, which the scope above does by moving
  // the writer into a local. The join also makes it valid to read received here.
  reader.join();
  ASSERT_TRUE(sent.is_ok());
  EXPECT_EQ(sent.value(), data.size());
  EXPECT_TRUE(received == data);
}

// Buffered ends: a buffered writer's pending bytes are flushed before the
// kernel appends, a buffered reader's bytes are written before the kernel
// continues from its descriptor, and with no descriptor the reader fills
// the buffered writer's own buffer.
TEST_F(KernelCopyTest, IoCopyThroughBufferedEnds) {
  const std::string data = random_bytes(300000, 11);
  ::close(make_file("in", data));

  {
    auto in = kelp::fs::File::open(path("in").c_str());
    auto out = kelp::fs::File::create(path("out").c_str());
    ASSERT_TRUE(in.is_ok() && out.is_ok());
    kelp::io::BufWriter<kelp::fs::File> w(std::move(out).value());
    // Five bytes fit in the buffer and stay pending, so they reach the file first only if the copy
    // flushes them before it moves the file's data.
    ASSERT_TRUE(w.write_all(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("head:"), 5)).is_ok());
    auto n = kelp::io::copy(in.value(), w);
    ASSERT_TRUE(n.is_ok());
    // The count covers what came from the source; the five flushed bytes are not in it.
    EXPECT_EQ(n.value(), data.size());
    EXPECT_TRUE(w.buffer().empty());
    // The file is read while w is still alive and without a flush, so the bytes must have arrived
    // through the copy itself.
    EXPECT_TRUE(slurp("out") == "head:" + data);
  }

  {
    auto in = kelp::fs::File::open(path("in").c_str());
    auto out = kelp::fs::File::create(path("out2").c_str());
    ASSERT_TRUE(in.is_ok() && out.is_ok());
    kelp::io::BufReader<kelp::fs::File> r(std::move(in).value());
    std::uint8_t first[10];
    ASSERT_TRUE(r.read_exact(first).is_ok());  // buffers 8192 bytes, 10 taken
    // The descriptor now stands at 8192 while the reader has handed out 10 bytes. The 8182 in
    // between exist only in the buffer and would be skipped if the copy began at the descriptor.
    ASSERT_EQ(r.buffer().size(), kelp::io::DEFAULT_BUF_SIZE - 10);
    auto n = kelp::io::copy(r, out.value());
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), data.size() - 10);
    EXPECT_TRUE(r.buffer().empty());
    EXPECT_TRUE(slurp("out2") == data.substr(10));
  }

  // The capacities lie below the 7000-byte step, just above it, and at more than two steps, so the
  // writer's buffer is exercised when it is smaller than a read and when it can gather several.
  for (std::size_t capacity : {std::size_t{100}, kelp::io::DEFAULT_BUF_SIZE, std::size_t{20000}}) {
    StringReader r(data, 7000);
    kelp::io::BufWriter<StringWriter> w(capacity, StringWriter{});
    auto n = kelp::io::copy(r, w);
    ASSERT_TRUE(n.is_ok()) << capacity;
    EXPECT_EQ(n.value(), data.size());
    // The end of the data may still sit in the writer's buffer after the copy, so it is flushed
    // before the comparison.
    ASSERT_TRUE(w.flush().is_ok());
    EXPECT_TRUE(w.get_ref().out == data) << capacity;
  }
}

TEST_F(KernelCopyTest, IoCopyWithEveryKernelMethodRefused) {
  const std::string data = random_bytes(50000, 10);
  ::close(make_file("in", data));
  auto& t = kelp::sys::testing::syscalls_mut();
  cfr_errno = ENOSYS;
  sendfile_errno = ENOSYS;
  t.copy_file_range = refusing_cfr;
  t.sendfile64 = refusing_sendfile;
  // With splice refused as well, no kernel method is left and the copy has to finish through
  // ordinary reads and writes, with the full count and content.
  t.splice = [](int, off64_t*, int, off64_t*, std::size_t, unsigned) -> ssize_t {
    errno = ENOSYS;
    return -1;
  };
  auto in = kelp::fs::File::open(path("in").c_str());
  auto out = kelp::fs::File::create(path("out").c_str());
  ASSERT_TRUE(in.is_ok() && out.is_ok());
  auto n = kelp::io::copy(in.value(), out.value());
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), data.size());
  EXPECT_TRUE(slurp("out") == data);
}

// --- io::pipe ---

TEST_F(KernelCopyTest, PipeEndsAreCloseOnExecAndCarryBytes) {
  auto p = kelp::io::pipe();
  ASSERT_TRUE(p.is_ok());
  kelp::io::Pipe& ends = p.value();
  for (int fd : {ends.reader.as_raw_fd(), ends.writer.as_raw_fd()})
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  auto clone = ends.writer.try_clone();
  ASSERT_TRUE(clone.is_ok());
  // The duplicate must stay clear of 0 to 2, the numbers of the standard streams.
  EXPECT_GE(clone.value().as_raw_fd(), 3);
  // Close-on-exec belongs to a descriptor and is not inherited by a plain dup, so the clone has to
  // be checked on its own.
  EXPECT_NE(::fcntl(clone.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(kelp::format("{:?}", ends.reader).as_string_view(),
            "PipeReader(" + std::to_string(ends.reader.as_raw_fd()) + ")");

  const std::uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(ends.writer.write_all(hello).is_ok());
  // Writing through a const reference shows that write does not need exclusive access to the end.
  const kelp::io::PipeWriter& shared = clone.value();
  ASSERT_TRUE(shared.write(std::span<const std::uint8_t>(hello, 1)).is_ok());
  // The end comes only once both writing descriptors are closed.
  { kelp::io::PipeWriter a = std::move(ends.writer); }
  { kelp::io::PipeWriter b = std::move(clone.value()); }
  kelp::Vec<std::uint8_t> got;
  // Both writers are closed by now. With one still open this read would wait forever, since no
  // other thread could close it.
  auto n = ends.reader.read_to_end(got);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), got.len()), "helloh");
}

TEST_F(KernelCopyTest, PipeErrors) {
  kelp::sys::testing::syscalls_mut().pipe2 = [](int*, int) -> int {
    errno = EMFILE;
    return -1;
  };
  auto p = kelp::io::pipe();
  ASSERT_TRUE(p.is_err());
  // The errno has to survive inside the error, not just its kind.
  EXPECT_EQ(p.error().os_code(), kelp::Option<std::int32_t>(EMFILE));
  // A pipe2 that hands back -1 for one end: the panic closes the other.
  static int reader = -1;
  kelp::sys::testing::syscalls_mut().pipe2 = [](int* fds, int) -> int {
    // A real descriptor from dup is needed here, since closing it must have an effect that fcntl
    // can observe.
    fds[0] = reader = ::dup(0);
    fds[1] = -1;
    return 0;
  };
  KELP_EXPECT_PANIC((void)kelp::io::pipe(), "fd != -1");
  ASSERT_GE(reader, 0);
  // fcntl fails on a closed descriptor, so -1 shows that unwinding released the valid end.
  EXPECT_EQ(::fcntl(reader, F_GETFD), -1);
}

}  // namespace
