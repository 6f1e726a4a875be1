// fs::copy and the other operations on names, on real files: contents and
// permission bits, the same file under another name, sources that are not
// regular files, tmpfs and the root file system, sparse and pseudo files,
// and the kernel's refusals remembered for the process.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <kelp/fs/fs.hpp>

#include "tree_support.hpp"

namespace {

using fs_test::TreeTest;
using CopyTest = TreeTest;
namespace kc = kelp::sys::io::kernel_copy;

kelp::Path P(const std::string& s) { return kelp::Path(std::string_view(s)); }

// A missing file and an empty one both come back as an empty string, so tests that care about the
// difference must check presence separately.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The fixed seed gives the same bytes on each run, and the cast keeps the low eight bits of each
// draw, so the data can include NULs and bytes above 127.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The counters live at namespace scope because the replacement system calls are plain functions
// and have no object to keep state in.
int cfr_calls = 0, sendfile_calls = 0, read_calls = 0;
int cfr_errno = 0;
ssize_t counting_cfr(int a, off64_t* b, int c, off64_t* d, std::size_t n, unsigned f) {
  ++cfr_calls;
  return kelp::sys::real_syscalls().copy_file_range(a, b, c, d, n, f);
}
// Fails without moving a byte, with whatever error the test put in cfr_errno beforehand; the call
// is still counted, so tests can tell a refusal from a call that was not made.
ssize_t refusing_cfr(int, off64_t*, int, off64_t*, std::size_t, unsigned) {
  ++cfr_calls;
  errno = cfr_errno;
  return -1;
}
ssize_t counting_sendfile(int a, int b, off64_t* c, std::size_t n) {
  ++sendfile_calls;
  return kelp::sys::real_syscalls().sendfile64(a, b, c, n);
}
ssize_t refusing_sendfile(int, int, off64_t*, std::size_t) {
  ++sendfile_calls;
  errno = EPERM;
  return -1;
}
// Goes straight to the C library: calling through the replaceable table would come back to this
// function and recurse.
ssize_t counting_read(int fd, void* b, std::size_t n) {
  ++read_calls;
  return ::read(fd, b, n);
}

// Resets the counters and installs the forwarding hooks. A test that wants a refusing hook must
// install it after this call, which would otherwise overwrite it.
void count_calls() {
  cfr_calls = sendfile_calls = read_calls = 0;
  auto& t = kelp::sys::testing::syscalls_mut();
  t.copy_file_range = counting_cfr;
  t.sendfile64 = counting_sendfile;
  t.read = counting_read;
}

TEST_F(CopyTest, CopiesContentsAndPermissionBits) {
  const std::string data = random_bytes(300000, 1);
  const std::string from = make_file("from", data);
  ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
  // A new destination, and one that exists, longer and with other bits.
  make_file("old", std::string(500000, 'z'));
  ASSERT_EQ(::chmod(path("old").c_str(), 0606), 0);
  for (const char* to : {"new", "old"}) {
    SCOPED_TRACE(to);
    auto n = kelp::fs::copy(P(from), P(path(to)));
    ASSERT_TRUE(n.is_ok()) << fs_test::dbg(n.error());
    // The old destination holds 500000 bytes against 300000 in the source, so without truncation
    // 200000 bytes of 'z' would remain and the comparison below would fail.
    EXPECT_EQ(n.value(), data.size());
    EXPECT_TRUE(slurp(path(to)) == data);
    struct stat st;
    ASSERT_EQ(::stat(path(to).c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray special bit
    // would show. For "old" the mode has to change from 0606 to 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

TEST_F(CopyTest, EmptySourceNeedsNoKernelCopy) {
  const std::string from = make_file("empty", "");
  // Counting starts after the source has been made, so the numbers belong to the copy alone.
  count_calls();
  auto n = kelp::fs::copy(P(from), P(path("to")));
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 0u);
  EXPECT_EQ(cfr_calls, 0);
  EXPECT_EQ(sendfile_calls, 0);
  // Having nothing to transfer must not skip the creation of the destination.
  EXPECT_TRUE(present(path("to")));
}

TEST_F(CopyTest, CopyOntoItselfFailsAndLeavesTheFileAlone) {
  const std::string data = "the only copy";
  const std::string from = make_file("f", data);
  ASSERT_EQ(::link(from.c_str(), path("hard").c_str()), 0);
  symlink(from, "soft");
  // Comparing path strings would catch only the first of these; the hard link, the symbolic link
  // and the "/./" spelling have to be recognised by the identity of the file.
  for (const std::string& to : {from, path("hard"), path("soft"), dir_ + "/./f"}) {
    SCOPED_TRACE(to);
    auto n = kelp::fs::copy(P(from), P(to));
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().kind(), kelp::io::ErrorKind::InvalidInput);
    EXPECT_EQ(fs_test::disp(n.error()), "the source and destination are the same file");
    // Opening the destination with truncation before noticing that it is the source would empty
    // the file, so the contents are checked after each refusal.
    EXPECT_TRUE(slurp(from) == data);
  }
}

TEST_F(CopyTest, SourcesThatAreNotRegularFiles) {
  mkdir("dir");
  // No writer ever opens this FIFO: the copy must not wait for one.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The three stand for a directory, a pipe and a character device; each must be refused by its
  // type, before any data is read.
  for (const std::string& from : {path("dir"), path("fifo"), std::string("/dev/null")}) {
    SCOPED_TRACE(from);
    auto n = kelp::fs::copy(P(from), P(path("to")));
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().kind(), kelp::io::ErrorKind::InvalidInput);
    EXPECT_EQ(fs_test::disp(n.error()),
              "the source path is neither a regular file nor a symlink to a regular file");
  }
  // Checked after all three refusals: the source has to be judged before the destination is
  // created, or an empty "to" would be left behind.
  EXPECT_FALSE(present(path("to")));
  auto missing = kelp::fs::copy(P(path("missing")), P(path("to")));
  ASSERT_TRUE(missing.is_err());
  EXPECT_EQ(missing.error().kind(), kelp::io::ErrorKind::NotFound);
}

TEST_F(CopyTest, BetweenTmpfsAndTheRootFileSystem) {
  // mkdtemp writes the chosen name over the X's, so the template must be a writable array and not
  // a pointer to a literal.
  char shm_tmpl[] = "/dev/shm/kelp-copy-XXXXXX";
  if (::mkdtemp(shm_tmpl) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const std::string shm = shm_tmpl;
  const std::string data = random_bytes(3 << 20, 2);
  const std::string root_file = make_file("root", data);
  const std::string shm_file = shm + "/f";
  auto there = kelp::fs::copy(P(root_file), P(shm_file));
  auto back = kelp::fs::copy(P(shm_file), P(path("back")));
  const std::string shm_data = slurp(shm_file);
  // The shared-memory directory is removed before the first ASSERT, because a failing ASSERT
  // returns from the test and would leave the directory behind. That is why the file's contents
  // are read into memory first.
  std::filesystem::remove_all(shm);
  ASSERT_TRUE(there.is_ok());
  ASSERT_TRUE(back.is_ok());
  EXPECT_EQ(there.value(), data.size());
  EXPECT_EQ(back.value(), data.size());
  EXPECT_TRUE(shm_data == data);
  EXPECT_TRUE(slurp(path("back")) == data);
}

TEST_F(CopyTest, SparseFile) {
  const std::string from = path("sparse");
  const int fd = ::open(from.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Extending the empty file to 64 MiB makes it one hole; the writes below put data only at the
  // start, at 20 MiB and in the last four bytes.
  ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
  ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
  ASSERT_EQ(::pwrite(fd, "middle", 6, 20 << 20), 6);
  ASSERT_EQ(::pwrite(fd, "tail", 4, (64 << 20) - 4), 4);
  ::close(fd);
  auto n = kelp::fs::copy(P(from), P(path("to")));
  ASSERT_TRUE(n.is_ok());
  // Holes count as copied bytes: the result is the full length, 67108864, and not the 14 bytes
  // that were written.
  EXPECT_EQ(n.value(), std::uint64_t{64} << 20);
  EXPECT_TRUE(slurp(path("to")) == slurp(from));
}

TEST_F(CopyTest, PseudoFilesOfSizeZeroAreReadToTheirEnd) {
  // Files under /proc report a size of 0 although reading them yields text, so a copy that trusted
  // the size would stop with an empty destination.
  auto n = kelp::fs::copy("/proc/self/status", P(path("status")));
  ASSERT_TRUE(n.is_ok());
  EXPECT_GT(n.value(), 0u);
  EXPECT_NE(slurp(path("status")).find("Name:"), std::string::npos);
}

TEST_F(CopyTest, AFilteredCopyFileRangeIsProbedOnceAndNeverTriedAgain) {
  const std::string data = random_bytes(100000, 3);
  const std::string from = make_file("from", data);
  for (int err : {EPERM, ENOSYS}) {
    SCOPED_TRACE(err);
    // What was learned about the call is kept for the whole process, so it has to be forgotten
    // before each error; otherwise the second round would make no call to count.
    kc::reset_availability_for_testing();
    count_calls();
    cfr_errno = err;
    // Replaces the counting hook that count_calls() has just installed, so both the copy's attempt
    // and the probe get the chosen error.
    kelp::sys::testing::syscalls_mut().copy_file_range = refusing_cfr;
    auto n = kelp::fs::copy(P(from), P(path("to")));
    ASSERT_TRUE(n.is_ok());
    EXPECT_TRUE(slurp(path("to")) == data);
    EXPECT_EQ(cfr_calls, 2);  // the copy and the probe
    // State 1 goes with a call that is given up: the second copy below leaves the count at 2 and
    // still delivers the data another way.
    EXPECT_EQ(kc::copy_file_range_state(), 1);
    EXPECT_GE(sendfile_calls, 1);
    ASSERT_TRUE(kelp::fs::copy(P(from), P(path("to2"))).is_ok());
    EXPECT_EQ(cfr_calls, 2);
    EXPECT_TRUE(slurp(path("to2")) == data);
  }
}

TEST_F(CopyTest, ADescriptorRefusalLeavesCopyFileRangeAvailable) {
  const std::string data = random_bytes(50000, 4);
  const std::string from = make_file("from", data);
  for (int err : {EXDEV, EINVAL, EBADF}) {
    SCOPED_TRACE(err);
    kc::reset_availability_for_testing();
    count_calls();
    cfr_errno = err;
    kelp::sys::testing::syscalls_mut().copy_file_range = refusing_cfr;
    ASSERT_TRUE(kelp::fs::copy(P(from), P(path("to"))).is_ok());
    // These errors can come from the particular pair of descriptors, so one call is made and no
    // probe follows, unlike the two calls for EPERM and ENOSYS.
    EXPECT_EQ(cfr_calls, 1);
    EXPECT_EQ(kc::copy_file_range_state(), 2);
    EXPECT_TRUE(slurp(path("to")) == data);
    ASSERT_TRUE(kelp::fs::copy(P(from), P(path("to"))).is_ok());
    // State 2 means the call stays in use, so the second copy tries it again and the count goes
    // from 1 to 2.
    EXPECT_EQ(cfr_calls, 2);
  }
}

TEST_F(CopyTest, RefusedSendfileFallsBackToReadAndWrite) {
  const std::string data = random_bytes(40000, 5);
  const std::string from = make_file("from", data);
  count_calls();
  cfr_errno = ENOSYS;
  auto& t = kelp::sys::testing::syscalls_mut();
  // With both kernel copies refused, reading and writing through a buffer is the path left.
  t.copy_file_range = refusing_cfr;
  t.sendfile64 = refusing_sendfile;
  ASSERT_TRUE(kelp::fs::copy(P(from), P(path("to"))).is_ok());
  EXPECT_TRUE(slurp(path("to")) == data);
  EXPECT_FALSE(kc::sendfile_available());
  // 40000 bytes need five reads: four full chunks make 32768 and the fifth brings the remaining
  // 7232. A further read that finds the end is allowed for by the lower bound.
  EXPECT_GE(read_calls, 5);  // 8192-byte chunks
  // The count after the first copy is the baseline; the second copy must not add to it, since the
  // refusal is remembered.
  const int sent = sendfile_calls;
  ASSERT_TRUE(kelp::fs::copy(P(from), P(path("to"))).is_ok());
  EXPECT_EQ(sendfile_calls, sent);
}

TEST_F(CopyTest, AnErrorAfterSomeBytesIsReturned) {
  const std::string from = make_file("from", random_bytes(10000, 6));
  // Ignores the requested length and alternates: one call really copies 100 bytes, the next fails
  // with EIO. The copy therefore fails when 100 of the 10000 bytes are already in the destination.
  kelp::sys::testing::syscalls_mut().copy_file_range = [](int a, off64_t* b, int c, off64_t* d, std::size_t,
                                                          unsigned f) -> ssize_t {
    static int calls = 0;
    if (calls++ % 2 == 0) return kelp::sys::real_syscalls().copy_file_range(a, b, c, d, 100, f);
    errno = EIO;
    return -1;
  };
  auto n = kelp::fs::copy(P(from), P(path("to")));
  // Once bytes have been moved the error has to reach the caller; the short result must not be
  // passed off as a complete copy.
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(n.error().os_code(), kelp::Option<std::int32_t>(EIO));
}

TEST_F(CopyTest, RenameLinksAndTargets) {
  const std::string f = make_file("f", "data");
  ASSERT_TRUE(kelp::fs::rename(P(f), P(path("g"))).is_ok());
  EXPECT_FALSE(present(f));
  EXPECT_EQ(slurp(path("g")), "data");

  ASSERT_TRUE(kelp::fs::hard_link(P(path("g")), P(path("h"))).is_ok());
  struct stat a, b;
  ASSERT_EQ(::stat(path("g").c_str(), &a), 0);
  ASSERT_EQ(::stat(path("h").c_str(), &b), 0);
  // Equal inode numbers show a second name for the same file, which a copy with equal contents
  // would not give.
  EXPECT_EQ(a.st_ino, b.st_ino);

  // A hard link to a symbolic link links the link itself.
  ASSERT_TRUE(kelp::fs::symlink("g", P(path("s"))).is_ok());
  ASSERT_TRUE(kelp::fs::hard_link(P(path("s")), P(path("s2"))).is_ok());
  struct stat l;
  // stat would follow s2 to the regular file g and hide what kind of file s2 is, so lstat is
  // needed here.
  ASSERT_EQ(::lstat(path("s2").c_str(), &l), 0);
  EXPECT_TRUE(S_ISLNK(l.st_mode));

  auto target = kelp::fs::read_link(P(path("s")));
  ASSERT_TRUE(target.is_ok());
  EXPECT_EQ(target.value().as_string_view(), "g");
  // Targets of 255, 256 and 1000 bytes come back whole.
  for (std::size_t len : {std::size_t{255}, std::size_t{256}, std::size_t{1000}}) {
    const std::string t(len, 'x');
    const std::string name = "long" + std::to_string(len);
    symlink(t, name);
    auto got = kelp::fs::read_link(P(path(name)));
    ASSERT_TRUE(got.is_ok());
    EXPECT_EQ(got.value().as_string_view(), t);
  }
  EXPECT_EQ(kelp::fs::read_link(P(path("g"))).error().kind(), kelp::io::ErrorKind::InvalidInput);

  // The path has both a "." step and a link to resolve, and must end at g. The expected value
  // comes from realpath, since the temporary directory may itself be reached through links.
  auto canon = kelp::fs::canonicalize(P(dir_ + "/./s"));
  ASSERT_TRUE(canon.is_ok());
  char* real = ::realpath(path("g").c_str(), nullptr);
  EXPECT_EQ(canon.value().as_string_view(), real);
  ::free(real);
  EXPECT_EQ(kelp::fs::canonicalize(P(path("nope"))).error().kind(), kelp::io::ErrorKind::NotFound);

  ASSERT_TRUE(kelp::fs::remove_file(P(path("h"))).is_ok());
  EXPECT_FALSE(present(path("h")));
  mkdir("d");
  ASSERT_TRUE(kelp::fs::remove_dir(P(path("d"))).is_ok());
  // A regular file is refused by its type, so remove_dir cannot delete g by mistake.
  EXPECT_EQ(kelp::fs::remove_dir(P(path("g"))).error().kind(), kelp::io::ErrorKind::NotADirectory);
}

TEST_F(CopyTest, ExistenceQueries) {
  make_file("f", "x");
  mkdir("d");
  symlink("missing", "dangling");
  symlink("d", "to_dir");
  // exists, is_dir and is_file follow links while is_symlink does not. So "to_dir" is a directory
  // and a link at once, and "dangling" is a link that does not exist.
  struct Case { const char* name; bool exists, is_dir, is_file, is_symlink; };
  constexpr Case cases[] = {{"f", true, false, true, false},        {"d", true, true, false, false},
                            {"dangling", false, false, false, true}, {"to_dir", true, true, false, true},
                            {"missing", false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = path(c.name);
    const kelp::Path p = P(full);
    auto e = kelp::fs::exists(p);
    ASSERT_TRUE(e.is_ok());
    EXPECT_EQ(e.value(), c.exists);
    EXPECT_EQ(p.exists(), c.exists);
    EXPECT_EQ(p.is_dir(), c.is_dir);
    EXPECT_EQ(p.is_file(), c.is_file);
    EXPECT_EQ(p.is_symlink(), c.is_symlink);
  }
  // Under a file: an error, not "does not exist".
  auto under = kelp::fs::try_exists(P(path("f/x")));
  ASSERT_TRUE(under.is_err());
  EXPECT_EQ(under.error().kind(), kelp::io::ErrorKind::NotADirectory);
  EXPECT_TRUE(P(path("f/x")).try_exists().is_err());
  // The bool form has no way to report the error and folds it into false, where try_exists()
  // returns it.
  EXPECT_FALSE(P(path("f/x")).exists());
}

TEST_F(CopyTest, PermissionTimeAndOwnerChanges) {
  const std::string f = make_file("f", "x");
  symlink("f", "link");
  // The mode is set through the link, so it is f that must end up with 0600.
  ASSERT_TRUE(kelp::fs::set_permissions(P(path("link")), kelp::fs::Permissions::from_mode(0600)).is_ok());
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_TRUE(kelp::fs::set_permissions_nofollow(P(f), kelp::fs::Permissions::from_mode(0644)).is_ok());
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The same call worked on the regular file just above; on a link it must fail with ELOOP instead
  // of changing the target.
  EXPECT_EQ(kelp::fs::set_permissions_nofollow(P(path("link")), kelp::fs::Permissions::from_mode(0600))
                .error()
                .os_code(),
            kelp::Option<std::int32_t>(ELOOP));

  const auto when = kelp::time::SystemTime::UNIX_EPOCH + kelp::time::Duration::from_secs(1000000);
  // Follows the link: the time lands on f, as the stat below shows.
  ASSERT_TRUE(kelp::fs::set_times(P(path("link")), kelp::fs::FileTimes().set_modified(when)).is_ok());
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000);
  const auto later = kelp::time::SystemTime::UNIX_EPOCH + kelp::time::Duration::from_secs(2000000);
  // Changes the link's own time to 2000000, while f must keep the 1000000 set before; both are
  // checked.
  ASSERT_TRUE(kelp::fs::set_times_nofollow(P(path("link")), kelp::fs::FileTimes().set_modified(later)).is_ok());
  ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000);

  // Owners: to ourselves always works; None keeps the id.
  const std::uint32_t uid = ::getuid(), gid = ::getgid();
  EXPECT_TRUE(kelp::fs::chown(P(f), uid, gid).is_ok());
  EXPECT_TRUE(kelp::fs::lchown(P(path("link")), kelp::None, gid).is_ok());
  auto file = kelp::fs::File::open(P(f));
  ASSERT_TRUE(file.is_ok());
  EXPECT_TRUE(kelp::fs::fchown(file.value().as_fd(), uid, kelp::None).is_ok());
  // Root would be allowed both operations, and a successful chroot would change the root directory
  // of the whole test process, so they are tried only without that privilege.
  if (!fs_test::running_as_root()) {
    EXPECT_EQ(kelp::fs::chown(P(f), 0u, kelp::None).error().kind(), kelp::io::ErrorKind::PermissionDenied);
    EXPECT_EQ(kelp::fs::chroot(P(dir_)).error().kind(), kelp::io::ErrorKind::PermissionDenied);
  }
  ASSERT_TRUE(kelp::fs::mkfifo(P(path("fifo")), 0600).is_ok());
  EXPECT_TRUE(kelp::fs::symlink_metadata(P(path("fifo"))).value().file_type().is_fifo());
  EXPECT_EQ(kelp::fs::mkfifo(P(path("fifo")), 0600).error().kind(), kelp::io::ErrorKind::AlreadyExists);
}

TEST_F(CopyTest, ReadOnlyDirectoryRefusesNewNames) {
  if (fs_test::running_as_root()) GTEST_SKIP() << "root is not held back by directory permissions";
  mkdir("ro");
  const std::string f = make_file("f", "x");
  // Mode 0555 still lets the directory be listed and entered but forbids adding names. The checks
  // below use EXPECT, which carries on after a failure, so the mode is set back at the end.
  ASSERT_EQ(::chmod(path("ro").c_str(), 0555), 0);
  const kelp::io::ErrorKind denied = kelp::io::ErrorKind::PermissionDenied;
  EXPECT_EQ(kelp::fs::copy(P(f), P(path("ro/x"))).error().kind(), denied);
  EXPECT_EQ(kelp::fs::create_dir(P(path("ro/d"))).error().kind(), denied);
  EXPECT_EQ(kelp::fs::rename(P(f), P(path("ro/x"))).error().kind(), denied);
  EXPECT_EQ(kelp::fs::symlink("f", P(path("ro/l"))).error().kind(), denied);
  ::chmod(path("ro").c_str(), 0755);
}

TEST_F(CopyTest, InteriorNulIsRefusedBeforeAnySystemCall) {
  // The length is given explicitly because a conversion from a C string would stop at the NUL and
  // yield the valid name "a".
  const kelp::Path bad(std::string_view("a\0b", 3));
  const kelp::Path good("x");
  EXPECT_EQ(kelp::fs::remove_dir_all(bad).error().kind(), kelp::io::ErrorKind::InvalidInput);
  EXPECT_EQ(kelp::fs::copy(bad, good).error().kind(), kelp::io::ErrorKind::InvalidInput);
  // Here the bad name is the second argument, so both paths have to be checked before anything is
  // renamed.
  EXPECT_EQ(kelp::fs::rename(good, bad).error().kind(), kelp::io::ErrorKind::InvalidInput);
  EXPECT_EQ(kelp::fs::create_dir_all(bad).error().kind(), kelp::io::ErrorKind::InvalidInput);
}

}  // namespace
