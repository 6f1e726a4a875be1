// fs::read, fs::read_to_string and fs::write: the buffer sized once from
// the metadata, the refusals (unopenable files, impossible sizes, invalid
// UTF-8, a writer that takes nothing), interrupted and short writes, and
// the descriptor closed on every path.
#include "fs_test_support.hpp"

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

namespace {

using fs_test::disp;

// The span borrows the string's storage, so `s` has to outlive the call that the span is passed
// to.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Built from pointer and length, so a NUL byte inside the data does not cut the text short.
std::string str(const kelp::Vec<std::uint8_t>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.len()); }

// The system-call replacements are lambdas without captures, so the values they share with a test
// body live in static members. SetUp resets these, because statics would otherwise carry over from
// one test to the next.
class WholeFileTest : public fs_test::TempDir {
 protected:
  void SetUp() override {
    fs_test::TempDir::SetUp();
    // Counted after the base fixture is set up and compared before it is torn down, so only
    // descriptors left by the test itself make a difference.
    fds_before_ = fs_test::open_fd_count();
    writes = 0;
    short_by = 0;
    fake_size = -1;
  }
  void TearDown() override {
    // An EXPECT rather than an ASSERT: an ASSERT would return here on failure and skip the base
    // TearDown.
    EXPECT_EQ(fs_test::open_fd_count(), fds_before_) << "a descriptor was left open";
    fs_test::TempDir::TearDown();
  }

  // Makes every metadata call report `size` bytes.
  void report_size(std::int64_t size) {
    fake_size = size;
    // The real call runs first, so its errors and the other fields pass through and only the size
    // is replaced. The lambda reads `fake_size` when it is called, so a later report_size changes
    // what it reports.
    kelp::sys::testing::syscalls_mut().statx = [](int dirfd, const char* p, int flags, unsigned mask, struct statx* out) {
      const int r = kelp::sys::real_syscalls().statx(dirfd, p, flags, mask, out);
      if (r == 0 && out != nullptr) out->stx_size = static_cast<std::uint64_t>(fake_size);
      return r;
    };
  }

  int fds_before_ = 0;
  // Counts calls to the replaced entry: write in the retry test, but read in
  // ReadErrorsWinOverTheUtf8Check.
  static inline int writes = 0;
  static inline std::size_t short_by = 0;
  static inline std::int64_t fake_size = -1;
};

TEST_F(WholeFileTest, RoundTripsOfManySizes) {
  std::mt19937 rng(61);
  // Besides empty and one byte, the sizes sit on and next to 32 and 8192, where an error of one in
  // buffer handling would show.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{8191},
                           std::size_t{8192}, std::size_t{8193}, std::size_t{100000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    std::string contents(size, '\0');
    // Only the letters a to z, so the same contents are also valid UTF-8 for read_to_string below.
    for (char& c : contents) c = static_cast<char>('a' + rng() % 26);
    const std::string p = path("f" + std::to_string(size));
    ASSERT_TRUE(kelp::fs::write(p.c_str(), bytes(contents)).is_ok());

    auto v = kelp::fs::read(p.c_str());
    ASSERT_TRUE(v.is_ok());
    EXPECT_EQ(str(v.value()), contents);
    // Comparing contents would not notice a buffer that grew in steps; spare capacity does give it
    // away. For size 0 the capacity must be 0 too.
    EXPECT_EQ(v.value().capacity(), size) << "exactly the size, allocated once";

    auto s = kelp::fs::read_to_string(p.c_str());
    ASSERT_TRUE(s.is_ok());
    EXPECT_EQ(fs_test::S(s.value()), contents);
    EXPECT_EQ(s.value().capacity(), size);
  }
}

TEST_F(WholeFileTest, WriteReplacesAndCreatesWithTheDefaultMode) {
  // The umask belongs to the whole process, so it is fixed for the two writes and then put back.
  // The expected mode follows from it: 0666 with 022 masked out is 0644.
  const mode_t old = ::umask(022);
  const std::string p = path("w");
  ASSERT_TRUE(kelp::fs::write(p.c_str(), kelp::Str("a much longer first version")).is_ok());
  ASSERT_TRUE(kelp::fs::write(p.c_str(), kelp::Str("short")).is_ok());
  ::umask(old);
  // Without truncation the old tail would survive, giving "shorth longer first version".
  EXPECT_EQ(str(kelp::fs::read(p.c_str()).unwrap()), "short");
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(WholeFileTest, FilesThatReportSizeZeroAreReadToTheEnd) {
  // Files in procfs report size 0 yet have contents, so a reported 0 must not be taken as the end
  // of the file.
  auto v = kelp::fs::read("/proc/self/status");
  ASSERT_TRUE(v.is_ok());
  EXPECT_NE(str(v.value()).find("Name:"), std::string::npos);
  auto s = kelp::fs::read_to_string("/proc/self/status");
  ASSERT_TRUE(s.is_ok());
  EXPECT_NE(fs_test::S(s.value()).find("Pid:"), std::string::npos);
}

TEST_F(WholeFileTest, AMetadataErrorOnlyLosesTheHint) {
  const std::string p = make_file("m", "contents");
  kelp::sys::testing::syscalls_mut().statx = [](int, const char*, int, unsigned, struct statx*) {
    errno = EIO;
    return -1;
  };
  // Both ways of asking for the size fail, so the reads have to manage without one.
  kelp::sys::testing::syscalls_mut().fstat64 = [](int, struct stat64*) {
    errno = EIO;
    return -1;
  };
  EXPECT_EQ(str(kelp::fs::read(p.c_str()).unwrap()), "contents");
  EXPECT_EQ(fs_test::S(kelp::fs::read_to_string(p.c_str()).unwrap()), "contents");
}

TEST_F(WholeFileTest, AHintSmallerThanTheFileStillReadsItAll) {
  const std::string contents(50000, 'z');
  const std::string p = make_file("grown", contents);
  // The file holds 50000 bytes, so reading must go on past the 10 reported until the end of the
  // file.
  report_size(10);
  EXPECT_EQ(str(kelp::fs::read(p.c_str()).unwrap()), contents);
  EXPECT_EQ(fs_test::S(kelp::fs::read_to_string(p.c_str()).unwrap()), contents);
}

TEST_F(WholeFileTest, ImpossibleSizesAreOutOfMemory) {
  const std::string p = make_file("huge", "x");
  // 2^62 does not fit in memory; 2^63 + 1 does not even fit a signed size.
  for (std::int64_t size : {std::int64_t{1} << 62, static_cast<std::int64_t>((std::uint64_t{1} << 63) + 1)}) {
    SCOPED_TRACE(size);
    // The file really holds one byte, so the failure can come only from the reported size. The
    // second value is negative as a signed number, and the cast in the replacement turns it back
    // into 2^63 + 1.
    report_size(size);
    auto v = kelp::fs::read(p.c_str());
    ASSERT_TRUE(v.is_err());
    EXPECT_EQ(v.error().kind(), kelp::io::ErrorKind::OutOfMemory);
    auto s = kelp::fs::read_to_string(p.c_str());
    ASSERT_TRUE(s.is_err());
    EXPECT_EQ(s.error().kind(), kelp::io::ErrorKind::OutOfMemory);

    // The same refusal is expected when the caller supplies the buffer and the file is already
    // open.
    kelp::fs::File f = kelp::fs::File::open(p.c_str()).unwrap();
    kelp::Vec<std::uint8_t> buf;
    auto r = f.read_to_end(buf);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::OutOfMemory);
  }
}

TEST_F(WholeFileTest, ReadToStringRefusesInvalidUtf8) {
  // 11 bytes of ASCII and two that never occur in UTF-8; the plain read below must still return
  // the 13 unchanged.
  const std::string p = make_file("bin", std::string("valid then \xff\xfe", 13));
  auto s = kelp::fs::read_to_string(p.c_str());
  ASSERT_TRUE(s.is_err());
  EXPECT_EQ(s.error().kind(), kelp::io::ErrorKind::InvalidData);
  EXPECT_EQ(disp(s.error()), "stream did not contain valid UTF-8");
  EXPECT_EQ(kelp::fs::read(p.c_str()).unwrap().len(), 13u);
}

TEST_F(WholeFileTest, ReadErrorsWinOverTheUtf8Check) {
  // The last byte starts a two-byte character that never ends, so the text is invalid as well and
  // the test can tell which error is reported.
  const std::string p = make_file("half", "ab\xc3");
  kelp::sys::testing::syscalls_mut().read = [](int fd, void* buf, std::size_t n) -> ssize_t {
    // The first read delivers the bytes, the next one fails.
    if (writes++ == 0) return kelp::sys::real_syscalls().read(fd, buf, n);
    errno = EIO;
    return -1;
  };
  auto s = kelp::fs::read_to_string(p.c_str());
  ASSERT_TRUE(s.is_err());
  EXPECT_EQ(s.error().os_code(), kelp::Option<std::int32_t>(EIO));
}

TEST_F(WholeFileTest, OpenFailures) {
  for (const std::string& p : {path("missing"), dir_ + "/missing/below"}) {
    auto v = kelp::fs::read(p.c_str());
    ASSERT_TRUE(v.is_err());
    EXPECT_EQ(v.error().os_code(), kelp::Option<std::int32_t>(ENOENT));
    EXPECT_TRUE(kelp::fs::read_to_string(p.c_str()).is_err());
  }
  EXPECT_EQ(kelp::fs::write((dir_ + "/missing/below").c_str(), kelp::Str("x")).error().os_code(),
            kelp::Option<std::int32_t>(ENOENT));
  auto d = kelp::fs::read(dir_.c_str());
  ASSERT_TRUE(d.is_err());
  EXPECT_EQ(d.error().os_code(), kelp::Option<std::int32_t>(EISDIR)) << "opened, then the read fails";
  // The explicit length keeps the NUL in the name; as a C string it would end there and name "a".
  EXPECT_EQ(disp(kelp::fs::read(std::string_view("a\0", 2)).error()), "file name contained an unexpected NUL byte");
}

TEST_F(WholeFileTest, WriteRetriesInterruptionsAndShortWrites) {
  std::string contents(20000, 'w');
  // The pattern repeats after 23 bytes and 777 is not a multiple of 23, so a 777-byte piece lost
  // or written twice would shift what follows.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>('a' + i % 23);
  kelp::sys::testing::syscalls_mut().write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
    // Every third call is interrupted; the others take at most 777 bytes.
    if (++writes % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().write(fd, buf, n < 777 ? n : 777);
  };
  const std::string p = path("short");
  ASSERT_TRUE(kelp::fs::write(p.c_str(), bytes(contents)).is_ok());
  kelp::sys::testing::syscalls_mut().write = kelp::sys::real_syscalls().write;
  EXPECT_EQ(str(kelp::fs::read(p.c_str()).unwrap()), contents);
  // Shows that the replacement was really exercised. 20000 bytes at 777 a call need 26 successful
  // calls, and with every third one interrupted the last of them is call 38, if each call offers
  // all that remains.
  EXPECT_GT(writes, 30);
}

TEST_F(WholeFileTest, WriteThatTakesNothingFails) {
  // Zero is not an error and sets no errno, so a loop that merely tried again would never finish.
  kelp::sys::testing::syscalls_mut().write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  auto r = kelp::fs::write(path("zero").c_str(), kelp::Str("data"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::WriteZero);
  EXPECT_EQ(disp(r.error()), "failed to write whole buffer");

  kelp::sys::testing::syscalls_mut().write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  // Only write is replaced, so the file still opens and the error comes from writing the data.
  r = kelp::fs::write(path("full").c_str(), kelp::Str("data"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::StorageFull);
}

}  // namespace
