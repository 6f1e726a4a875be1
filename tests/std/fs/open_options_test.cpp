// Open options: the flags computed from every meaningful combination, and
// what the kernel then does with them on a real file; the refusals, which
// happen before any system call; interrupted opens; the mode argument.
#include "fs_test_support.hpp"

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using fs_test::dbg;
using fs_test::disp;
using kelp::fs::OpenOptions;

// Both refusal texts are compared in full with the displayed error, so a change of wording in the
// library must be repeated here.
constexpr const char* NO_ACCESS = "must specify at least one of read, write, or append access";
// This text takes precedence when no access is set but truncate, create or create_new is: "create
// only" expects it, not NO_ACCESS. Append with truncate gets it too, unless create_new is also
// set.
constexpr const char* NEEDS_WRITE = "creating or truncating a file requires write or append access";

// A row drives up to three checks: the computed flags, the result of the open, and the state of
// the opened file. With flags at -1, open_errno and size_after are not read; with a nonzero
// open_errno, size_after is not read.
struct OpenCase {
  const char* name;
  // The rows fill these six by position, in this order, so swapping two of them would silently
  // change the meaning of the whole table. The 1 and 0 in the rows are constants that fit a bool;
  // any other number would be a narrowing error.
  bool read, write, append, truncate, create, create_new;
  // Access mode bits in here are expected to be dropped, so O_RDWR together with read still yields
  // O_RDONLY, while bits such as O_NOFOLLOW must come through.
  std::int32_t custom;
  bool exists;          // whether the target holds "abc" beforehand
  int flags;            // the expected flags without O_CLOEXEC, or -1
  const char* refusal;  // the expected message when flags is -1
  int open_errno;       // what the real open fails with, or 0
  long size_after;      // the target's size after a successful open
};

// clang-format off
constexpr OpenCase OPEN_CASES[] = {
  // name                         r  w  a  t  c  cn custom      exists flags                                     refusal      errno   size
  {"read",                        1, 0, 0, 0, 0, 0, 0,          true,  O_RDONLY,                                 nullptr,     0,      3},
  {"read missing",                1, 0, 0, 0, 0, 0, 0,          false, O_RDONLY,                                 nullptr,     ENOENT, 0},
  {"write",                       0, 1, 0, 0, 0, 0, 0,          true,  O_WRONLY,                                 nullptr,     0,      3},
  {"read write",                  1, 1, 0, 0, 0, 0, 0,          true,  O_RDWR,                                   nullptr,     0,      3},
  {"append",                      0, 0, 1, 0, 0, 0, 0,          true,  O_WRONLY | O_APPEND,                      nullptr,     0,      3},
  {"write append",                0, 1, 1, 0, 0, 0, 0,          true,  O_WRONLY | O_APPEND,                      nullptr,     0,      3},
  {"read append",                 1, 0, 1, 0, 0, 0, 0,          true,  O_RDWR | O_APPEND,                        nullptr,     0,      3},
  {"read write append",           1, 1, 1, 0, 0, 0, 0,          true,  O_RDWR | O_APPEND,                        nullptr,     0,      3},
  {"nothing",                     0, 0, 0, 0, 0, 0, 0,          true,  -1,                                       NO_ACCESS,   0,      0},
  {"custom flags only",           0, 0, 0, 0, 0, 0, O_RDWR,     true,  -1,                                       NO_ACCESS,   0,      0},
  {"create only",                 0, 0, 0, 0, 1, 0, 0,          false, -1,                                       NEEDS_WRITE, 0,      0},
  {"truncate only",               0, 0, 0, 1, 0, 0, 0,          true,  -1,                                       NEEDS_WRITE, 0,      0},
  {"create_new only",             0, 0, 0, 0, 0, 1, 0,          false, -1,                                       NEEDS_WRITE, 0,      0},
  {"read truncate",               1, 0, 0, 1, 0, 0, 0,          true,  -1,                                       NEEDS_WRITE, 0,      0},
  {"read create",                 1, 0, 0, 0, 1, 0, 0,          false, -1,                                       NEEDS_WRITE, 0,      0},
  {"read create_new",             1, 0, 0, 0, 0, 1, 0,          false, -1,                                       NEEDS_WRITE, 0,      0},
  {"append truncate",             0, 0, 1, 1, 0, 0, 0,          true,  -1,                                       NEEDS_WRITE, 0,      0},
  {"write append truncate",       0, 1, 1, 1, 0, 0, 0,          true,  -1,                                       NEEDS_WRITE, 0,      0},
  {"append truncate create",      0, 0, 1, 1, 1, 0, 0,          true,  -1,                                       NEEDS_WRITE, 0,      0},
  {"append truncate create_new",  0, 0, 1, 1, 0, 1, 0,          false, O_WRONLY | O_APPEND | O_CREAT | O_EXCL,   nullptr,     0,      0},
  {"append create",               0, 0, 1, 0, 1, 0, 0,          false, O_WRONLY | O_APPEND | O_CREAT,            nullptr,     0,      0},
  {"append create existing",      0, 0, 1, 0, 1, 0, 0,          true,  O_WRONLY | O_APPEND | O_CREAT,            nullptr,     0,      3},
  {"write create",                0, 1, 0, 0, 1, 0, 0,          false, O_WRONLY | O_CREAT,                       nullptr,     0,      0},
  {"write create existing",       0, 1, 0, 0, 1, 0, 0,          true,  O_WRONLY | O_CREAT,                       nullptr,     0,      3},
  {"write truncate",              0, 1, 0, 1, 0, 0, 0,          true,  O_WRONLY | O_TRUNC,                       nullptr,     0,      0},
  {"write truncate missing",      0, 1, 0, 1, 0, 0, 0,          false, O_WRONLY | O_TRUNC,                       nullptr,     ENOENT, 0},
  {"write create truncate",       0, 1, 0, 1, 1, 0, 0,          true,  O_WRONLY | O_CREAT | O_TRUNC,             nullptr,     0,      0},
  {"create_new beats the others", 0, 1, 0, 1, 1, 1, 0,          true,  O_WRONLY | O_CREAT | O_EXCL,              nullptr,     EEXIST, 0},
  {"read write create_new",       1, 1, 0, 0, 0, 1, 0,          false, O_RDWR | O_CREAT | O_EXCL,                nullptr,     0,      0},
  {"custom access bits ignored",  1, 0, 0, 0, 0, 0, O_RDWR,     true,  O_RDONLY,                                 nullptr,     0,      3},
  {"custom write-only ignored",   1, 0, 0, 0, 0, 0, O_WRONLY,   true,  O_RDONLY,                                 nullptr,     0,      3},
  {"custom flags pass through",   0, 1, 0, 0, 0, 0, O_NOFOLLOW | O_SYNC, true, O_WRONLY | O_NOFOLLOW | O_SYNC, nullptr,     0,      3},
  {"custom O_CLOEXEC is harmless",1, 0, 0, 0, 0, 0, O_CLOEXEC,  true,  O_RDONLY,                                 nullptr,     0,      3},
};
// clang-format on

OpenOptions options_of(const OpenCase& c) {
  // Every switch is set, even to false, so the row alone decides the outcome. The mode is left at
  // its default, as the table has no column for it.
  return OpenOptions()
      .read(c.read)
      .write(c.write)
      .append(c.append)
      .truncate(c.truncate)
      .create(c.create)
      .create_new(c.create_new)
      .custom_flags(c.custom);
}

// Fixture that can put a counting replacement in front of the real open64. Its state is static
// because the replacement captures nothing and so has no fixture object to write to. Static values
// outlive a test, so a test that reads them calls count_opens first.
class OpenOptionsTest : public fs_test::TempDir {
 protected:
  static inline int open_calls = 0;
  // Not reset by count_opens, so it means something only after an open in the same test.
  static inline unsigned last_mode = 0;
  // How many of the coming opens fail with EINTR before one goes through. Set it after
  // count_opens, which puts it back to zero.
  static inline int interruptions = 0;

  void count_opens() {
    open_calls = 0;
    interruptions = 0;
    kelp::sys::testing::syscalls_mut().open64 = [](const char* path, int flags, unsigned mode) {
      // Counted before the interruption check, so a failed attempt counts as well.
      ++open_calls;
      last_mode = mode;
      if (interruptions > 0) {
        --interruptions;
        errno = EINTR;
        return -1;
      }
      // The real call still runs, so the tests see true files, descriptors and errors.
      return kelp::sys::real_syscalls().open64(path, flags, mode);
    };
  }
};

TEST_F(OpenOptionsTest, FlagsAndTheRealOpen) {
  count_opens();
  for (const OpenCase& c : OPEN_CASES) {
    SCOPED_TRACE(c.name);
    // The row's index, taken as a pointer difference, gives each row its own file: t-0, t-1 and so
    // on. A file created by one row therefore can't exist for a later one. The loop variable must
    // stay a reference, since a copy would not lie inside the array.
    const std::string target = path(std::string("t-") + std::to_string(&c - OPEN_CASES));
    // Cuts the directory and one separator off the full path: with a dir_ of 6 characters,
    // "/tmp/x/t-3" becomes "t-3".
    if (c.exists) make_file(target.substr(dir_.size() + 1), "abc");
    const OpenOptions o = options_of(c);
    // The flags are computed once on their own, without opening anything, so a wrong flag shows up
    // even where the kernel would give the same result.
    auto flags = kelp::fs::detail::Inner::of(o).open_flags();
    // Reset for each row, so the count below covers this row's open and not those of earlier rows.
    open_calls = 0;
    auto f = o.open(target.c_str());

    if (c.flags == -1) {
      ASSERT_TRUE(flags.is_err());
      EXPECT_EQ(flags.error().kind(), kelp::io::ErrorKind::InvalidInput);
      EXPECT_EQ(disp(flags.error()), c.refusal);
      ASSERT_TRUE(f.is_err());
      EXPECT_EQ(disp(f.error()), c.refusal);
      EXPECT_EQ(open_calls, 0) << "refused options must not reach the kernel";
      // A refused row has no file, and the checks below would read a value that isn't there.
      continue;
    }
    ASSERT_TRUE(flags.is_ok());
    // O_CLOEXEC is expected on every accepted row and is therefore left out of the table. The row
    // that passes it as a custom flag expects the same result as plain "read".
    EXPECT_EQ(flags.value(), c.flags | O_CLOEXEC);
    // Holds for failing opens too: ENOENT or EEXIST must come back after one attempt, without a
    // retry.
    EXPECT_EQ(open_calls, 1);
    if (c.open_errno != 0) {
      ASSERT_TRUE(f.is_err());
      EXPECT_EQ(f.error().os_code(), kelp::Option<std::int32_t>(c.open_errno));
      continue;
    }
    ASSERT_TRUE(f.is_ok()) << disp(f.error());
    const int fd = f.value().as_raw_fd();
    const int fl = ::fcntl(fd, F_GETFL);
    // The access mode is a small field and not a set of independent bits: O_RDONLY is 0, so it can
    // only be compared under the mask. F_GETFL does not report O_CREAT, O_EXCL or O_TRUNC; their
    // effect shows in the size instead.
    EXPECT_EQ(fl & O_ACCMODE, c.flags & O_ACCMODE);
    EXPECT_EQ(fl & O_APPEND, c.flags & O_APPEND);
    // Close-on-exec belongs to the descriptor and not to the open file, hence F_GETFD here and
    // F_GETFL above.
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    // Tells truncating from keeping: "write truncate" goes from 3 bytes to 0, "write create
    // existing" stays at 3.
    EXPECT_EQ(st.st_size, c.size_after);
  }
}

TEST_F(OpenOptionsTest, ModeIsAlwaysPassedAndAppliedToCreatedFiles) {
  count_opens();
  const std::string existing = make_file("existing", "x");
  ASSERT_TRUE(OpenOptions().read(true).open(existing.c_str()).is_ok());
  EXPECT_EQ(last_mode, 0666u) << "the default mode goes out even without a creation flag";
  ASSERT_TRUE(OpenOptions().read(true).mode(0640).open(existing.c_str()).is_ok());
  EXPECT_EQ(last_mode, 0640u);

  // The umask belongs to the whole process and varies between environments, so a known one is set
  // for the two creations. 0604 shares no bit with 022 and arrives unchanged, while 0666 loses
  // both group and other write and becomes 0644.
  const mode_t old_umask = ::umask(022);
  const std::string created = path("created");
  ASSERT_TRUE(OpenOptions().write(true).create(true).mode(0604).open(created.c_str()).is_ok());
  const std::string defaulted = path("defaulted");
  ASSERT_TRUE(OpenOptions().write(true).create(true).open(defaulted.c_str()).is_ok());
  ::umask(old_umask);
  struct stat st;
  ASSERT_EQ(::stat(created.c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(::stat(defaulted.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "0o666 less the umask";
}

TEST_F(OpenOptionsTest, InterruptedOpenIsRetried) {
  count_opens();
  const std::string existing = make_file("existing", "x");
  interruptions = 3;
  auto f = kelp::fs::File::open(existing.c_str());
  ASSERT_TRUE(f.is_ok());
  // Three interrupted attempts and the one that succeeds.
  EXPECT_EQ(open_calls, 4);
}

TEST_F(OpenOptionsTest, OtherFailuresCarryTheirErrno) {
  const std::string missing = path("missing");
  const std::string file = make_file("file", "x");
  struct Case {
    std::string path;
    OpenOptions options;
    int error;
    kelp::io::ErrorKind kind;
  };
  // A regular file used as a directory in the path gives ENOTDIR. The directory itself is opened
  // for writing because opening it for reading would succeed.
  const Case cases[] = {
      {missing, OpenOptions().read(true), ENOENT, kelp::io::ErrorKind::NotFound},
      {file, OpenOptions().write(true).create_new(true), EEXIST, kelp::io::ErrorKind::AlreadyExists},
      {file + "/below", OpenOptions().read(true), ENOTDIR, kelp::io::ErrorKind::NotADirectory},
      {dir_, OpenOptions().write(true), EISDIR, kelp::io::ErrorKind::IsADirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto f = c.options.open(c.path.c_str());
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(f.error().os_code(), kelp::Option<std::int32_t>(c.error));
    EXPECT_EQ(f.error().kind(), c.kind);
  }
}

TEST_F(OpenOptionsTest, InteriorNulFailsBeforeAnySystemCall) {
  count_opens();
  // The explicit length keeps the NUL and the "b" after it; built from the bare literal, the
  // string would be empty.
  const std::string with_nul = path("a") + std::string("\0b", 2);
  // 500 bytes of padding take the path past the 384 bytes named in the next test. The padded path
  // leads nowhere, which doesn't matter as it must be refused before any lookup.
  for (std::size_t pad : {std::size_t{0}, std::size_t{500}}) {  // the stack and the heap conversion
    const std::string p = std::string(pad, 'x') + with_nul;
    // The view carries the length, so the NUL is seen. A C string would end at it and name "a"
    // instead.
    auto f = OpenOptions().read(true).open(std::string_view(p));
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(f.error().kind(), kelp::io::ErrorKind::InvalidInput);
    EXPECT_EQ(disp(f.error()), "file name contained an unexpected NUL byte");
  }
  EXPECT_EQ(open_calls, 0);
}

TEST_F(OpenOptionsTest, LongPathsAreConvertedOnTheHeap) {
  // A path of more than 384 bytes that names a real file: a/./././.../file.
  std::string p = dir_;
  while (p.size() < 600) p += "/.";
  // Each "/." stays in the same directory, so the long path and the short one checked below name
  // the same file.
  p += "/long";
  auto f = OpenOptions().write(true).create(true).open(std::string_view(p));
  ASSERT_TRUE(f.is_ok()) << disp(f.error());
  EXPECT_TRUE(std::filesystem::exists(path("long")));
}

TEST(OpenOptionsDebug, ListsEveryFieldInOrder) {
  EXPECT_EQ(dbg(OpenOptions()),
            "OpenOptions { read: false, write: false, append: false, truncate: false, create: false, "
            "create_new: false, custom_flags: 0, mode: 0o000666 }");
  // 131072 is O_NOFOLLOW in decimal on x86-64 Linux; some other architectures use another value.
  // This mode includes the regular file type, 0100000, and gets the symbolic form in brackets,
  // which the bare 0666 above does not.
  EXPECT_EQ(dbg(OpenOptions().read(true).append(true).custom_flags(O_NOFOLLOW).mode(0100600)),
            "OpenOptions { read: true, write: false, append: true, truncate: false, create: false, "
            "create_new: false, custom_flags: 131072, mode: 0o100600 (-rw-------) }");
}

TEST(OpenOptionsDefaults, MatchTheConvenienceOpeners) {
  EXPECT_EQ(OpenOptions(), kelp::fs::File::options());
  const OpenOptions defaults;
  const auto& o = kelp::fs::detail::Inner::of(defaults);
  // One expectation covers all six switches: it fails if any is on, without saying which.
  EXPECT_FALSE(o.get_read() || o.get_write() || o.get_append() || o.get_truncate() || o.get_create() ||
               o.get_create_new());
  EXPECT_EQ(o.get_custom_flags(), 0);
  EXPECT_EQ(o.get_mode(), 0666u);
}

}  // namespace
