// Directory listings, directory handles and directory creation on real
// trees under a fresh temporary directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <kelp/fs/dir.hpp>
#include <kelp/fs/fs.hpp>

#include "support/panic_capture.hpp"
#include "tree_support.hpp"

namespace {

using fs_test::dbg;
using fs_test::TreeTest;

using DirTest = TreeTest;

// Returns its own copy of the name, which stays valid when a range loop puts the next entry in the
// same place.
std::string name_of(const kelp::fs::DirEntry& e) { return std::string(e.file_name().as_string_view()); }

TEST_F(DirTest, ListingYieldsEachEntryOnceWithoutDots) {
  make_file("a", "1");
  make_file("b", "22");
  mkdir("sub");
  symlink("a", "link");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);

  auto rd = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd.is_ok());
  std::set<std::string> seen;
  struct Expect { const char* name; bool dir, file, link, fifo; };
  // The kernel promises no order for names in a directory, so each entry looks up its expected
  // kinds here by name.
  constexpr Expect table[] = {{"a", false, true, false, false},
                              {"b", false, true, false, false},
                              {"sub", true, false, false, false},
                              {"link", false, false, true, false},
                              {"fifo", false, false, false, true}};
  for (kelp::io::Result<kelp::fs::DirEntry>& e : rd.value()) {
    ASSERT_TRUE(e.is_ok());
    const std::string n = name_of(e.value());
    // insert() reports false for a name already in the set, which is how an entry listed twice is
    // caught.
    EXPECT_TRUE(seen.insert(n).second) << n;
    EXPECT_EQ(std::string(e.value().path().as_string_view()), path(n));
    EXPECT_EQ(std::string(e.value().file_name_ref().as_string_view()), n);
    for (const Expect& x : table) {
      if (n != x.name) continue;
      SCOPED_TRACE(n);
      auto t = e.value().file_type();
      ASSERT_TRUE(t.is_ok());
      EXPECT_EQ(t.value().is_dir(), x.dir);
      EXPECT_EQ(t.value().is_file(), x.file);
      EXPECT_EQ(t.value().is_symlink(), x.link);
      EXPECT_EQ(t.value().is_fifo(), x.fifo);
      // metadata() does not follow the link either.
      auto m = e.value().metadata();
      ASSERT_TRUE(m.is_ok());
      EXPECT_EQ(m.value().file_type(), t.value());
      struct stat st;
      // lstat gives the inode of the link itself, which is what both the listing and metadata()
      // must report for "link".
      ASSERT_EQ(::lstat(path(n).c_str(), &st), 0);
      EXPECT_EQ(m.value().ino(), st.st_ino);
      EXPECT_EQ(e.value().ino(), st.st_ino);
    }
  }
  // Comparing whole sets finds missing names as well as extra ones, "." and ".." included.
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "sub", "link", "fifo"}));
  // The end stays the end.
  EXPECT_TRUE(rd.value().next().is_none());
}

TEST_F(DirTest, FileTypeNeedsNoSystemCallWhenTheListingSaysAndAsksWhenItDoesNot) {
  make_file("f", "x");
  mkdir("d");
  auto rd = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd.is_ok());
  std::vector<kelp::fs::DirEntry> entries;
  // All entries are collected before the metadata calls are made to fail, so only the later
  // questions about them meet the failing hooks.
  for (auto& e : rd.value()) entries.push_back(std::move(e).unwrap());
  ASSERT_EQ(entries.size(), 2u);

  // Every metadata call fails now: the type still comes from d_type.
  auto& t = kelp::sys::testing::syscalls_mut();
  t.statx = [](int, const char*, int, unsigned, struct statx*) -> int { errno = EIO; return -1; };
  t.fstatat64 = [](int, const char*, struct stat64*, int) -> int { errno = EIO; return -1; };
  // Both ways to ask the kernel fail here, so success means the answer came from the listing. This
  // relies on a file system that fills in d_type.
  for (const auto& e : entries) EXPECT_TRUE(e.file_type().is_ok()) << name_of(e);

  // A listing that does not say (d_type 0) asks the kernel, relative to the
  // open directory.
  t = saved_;
  // The table has just been restored, so metadata calls work again; the only change is that the
  // type is wiped from each record the real readdir returns.
  t.readdir64 = [](struct __dirstream* d) {
    struct dirent64* e = fs_test_real_readdir(d);
    if (e != nullptr) e->d_type = DT_UNKNOWN;
    return e;
  };
  auto rd2 = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd2.is_ok());
  int dirs = 0, files = 0;
  for (auto& e : rd2.value()) {
    auto ty = e.value().file_type();
    ASSERT_TRUE(ty.is_ok());
    // Each bool adds 0 or 1, so the totals below show that one entry was recognised as a directory
    // and one as a file.
    dirs += ty.value().is_dir();
    files += ty.value().is_file();
  }
  EXPECT_EQ(dirs, 1);
  EXPECT_EQ(files, 1);
}

TEST_F(DirTest, EntriesKeepTheStreamOpenAfterTheListingIsGone) {
  make_file("only", "abc");
  const int before = fs_test::open_fd_count();
  // Declared outside the block so that the entry outlives the listing it came from.
  kelp::Option<kelp::fs::DirEntry> kept;
  {
    auto rd = kelp::fs::read_dir(dir_.c_str());
    ASSERT_TRUE(rd.is_ok());
    auto e = rd.value().next();
    ASSERT_TRUE(e.is_some());
    kept = std::move(*e).unwrap();
    // The stream descriptor is close-on-exec.
    ASSERT_EQ(fs_test::open_fd_count(), before + 1);
  }
  // The listing is destroyed, yet its descriptor stays open because the kept entry shares
  // ownership of the stream.
  EXPECT_EQ(fs_test::open_fd_count(), before + 1);
  kelp::fs::DirEntry copy = *kept;
  auto m = copy.metadata();
  ASSERT_TRUE(m.is_ok());
  EXPECT_EQ(m.value().len(), 3u);
  kept = kelp::None;
  // Copying opened no second stream, and dropping the first entry does not close the shared one
  // while the copy remains.
  EXPECT_EQ(fs_test::open_fd_count(), before + 1);
  { kelp::fs::DirEntry gone = std::move(copy); }
  // Moving handed the copy's share to gone, whose end released the last one; a moved-from entry
  // must not keep the stream open.
  EXPECT_EQ(fs_test::open_fd_count(), before);
}

TEST_F(DirTest, LongAndShortNamesSurviveCopiesAndMoves) {
  const std::string names[] = {"s", std::string(47, 'i'), std::string(48, 'h'), std::string(255, 'l')};
  // Each file contains its own name, so its size equals the name's length; the later metadata
  // checks use this to show that an entry still leads to its own file.
  for (const std::string& n : names) make_file(n, n);
  auto rd = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd.is_ok());
  std::vector<kelp::fs::DirEntry> kept;
  for (auto& e : rd.value()) {
    // The copy has to be made first, because the next line moves the entry out of the loop's slot.
    kelp::fs::DirEntry copy = e.value();
    kelp::fs::DirEntry moved = std::move(e).unwrap();
    kept.push_back(copy);
    kept.push_back(std::move(moved));
  }
  // Four files give two entries each: even positions hold the copies and odd ones the moved
  // entries.
  ASSERT_EQ(kept.size(), 8u);
  // Positions 6 and 7 belong to the last file listed, 0 and 1 to the first, so these assignments
  // replace a name in a live entry by another, usually of a different length.
  kept[0] = kept[7];
  kept[1] = std::move(kept[6]);
  std::multiset<std::string> got;
  // Stops before position 6, which was moved from and has no name to check.
  for (std::size_t i = 0; i < 6; ++i) {
    got.insert(name_of(kept[i]));
    auto m = kept[i].metadata();
    ASSERT_TRUE(m.is_ok());
    EXPECT_EQ(m.value().len(), name_of(kept[i]).size());
  }
  EXPECT_EQ(got.size(), 6u);
}

// A range loop refills the entry it left in place with the next name;
// names of every length follow one another in it, and one moved out (or a
// copy kept) is left alone and keeps the stream.
TEST_F(DirTest, RangeLoopEntriesOfEveryLengthInTurn) {
  std::multiset<std::string> want;
  for (int i = 0; i < 24; ++i) {
    const std::size_t lens[] = {1, 46, 47, 48, 49, 255};
    std::string n = std::to_string(i) + "-";
    // Takes the larger of the wanted length and the prefix, so the number that keeps names
    // distinct is not cut off: for i = 0 the wanted length is 1, but "0-" stays at 2.
    n.resize(lens[i % 6] < n.size() ? n.size() : lens[i % 6], 'n');
    make_file(n, n);
    want.insert(n);
  }
  const int before = fs_test::open_fd_count();
  std::multiset<std::string> got;
  std::vector<kelp::fs::DirEntry> kept;
  {
    auto rd = kelp::fs::read_dir(dir_.c_str());
    ASSERT_TRUE(rd.is_ok());
    int i = 0;
    for (auto& e : rd.value()) {
      ASSERT_TRUE(e.is_ok());
      // Taken before the entry may be moved away further down, since the moved-from entry cannot
      // be asked for its name.
      const std::string n = name_of(e.value());
      got.insert(n);
      EXPECT_EQ(std::string(e.value().path().as_string_view()), path(n));
      auto m = e.value().metadata();
      ASSERT_TRUE(m.is_ok()) << n;
      EXPECT_EQ(m.value().len(), n.size());
      // The copy must come before the move, as both happen when i is 0. Over 24 entries this keeps
      // five copies (0, 5, 10, 15, 20) and four moved entries (0, 7, 14, 21).
      if (i % 5 == 0) kept.push_back(e.value());
      if (i % 7 == 0) kept.push_back(std::move(e).unwrap());
      ++i;
    }
  }
  EXPECT_EQ(got, want);
  // Nine entries outlive the listing, but they share one stream, so just one descriptor is open
  // above the starting count.
  EXPECT_EQ(fs_test::open_fd_count(), before + 1);
  for (const kelp::fs::DirEntry& k : kept) {
    const std::string n = name_of(k);
    // The kept names are checked after the loop has reused its slot many times, so a name shared
    // with that slot would have been overwritten by now.
    EXPECT_EQ(want.count(n), 1u) << n;
    auto m = k.metadata();
    ASSERT_TRUE(m.is_ok()) << n;
    EXPECT_EQ(m.value().len(), n.size());
  }
  kept.clear();
  // The descriptor goes away with the last of the kept entries.
  EXPECT_EQ(fs_test::open_fd_count(), before);
}

// readdir failing after some names: the loop sees them, then the one
// error in place of the last entry, then the end.
TEST_F(DirTest, RangeLoopErrorAfterEntries) {
  for (const char* n : {"a", "b", "c"}) make_file(n, "");
  // A static can be used by a lambda without a capture, which the hook needs to convert to a plain
  // function pointer. It is set in a separate statement because a static's initialiser runs only
  // once per process.
  static int names_left;
  names_left = 2;
  kelp::sys::testing::syscalls_mut().readdir64 = [](struct __dirstream* d) -> struct dirent64* {
    for (;;) {
      if (names_left == 0) {
        errno = EIO;
        return nullptr;
      }
      struct dirent64* e = fs_test_real_readdir(d);
      if (e == nullptr) return nullptr;
      // The dot entries are passed over without being counted, so the two allowed records are real
      // names wherever the dots appear in the order.
      if (std::string(e->d_name) == "." || std::string(e->d_name) == "..") continue;
      --names_left;
      return e;
    }
  };
  auto rd = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd.is_ok());
  std::vector<std::string> seen;
  for (auto& e : rd.value()) {
    if (e.is_ok()) {
      seen.push_back(name_of(e.value()));
    } else {
      EXPECT_EQ(e.error().os_code(), kelp::Option<std::int32_t>(EIO));
      seen.push_back("error");
    }
  }
  // Two names and one error. The hook would go on failing for ever, so the loop ends only because
  // the listing stops after its first error.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], "error");
  EXPECT_TRUE(rd.value().next().is_none());
}

TEST_F(DirTest, ListingErrors) {
  make_file("file", "x");
  // The path is a std::string and not a C string because one case has a NUL in the middle, which
  // needs an explicit length to survive.
  struct Case { std::string path; kelp::io::ErrorKind kind; };
  const Case cases[] = {{path("missing"), kelp::io::ErrorKind::NotFound},
                        {path("file"), kelp::io::ErrorKind::NotADirectory},
                        {std::string("a\0b", 3), kelp::io::ErrorKind::InvalidInput}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto rd = kelp::fs::read_dir(kelp::Path(std::string_view(c.path)));
    ASSERT_TRUE(rd.is_err());
    EXPECT_EQ(rd.error().kind(), c.kind);
  }

  // readdir failing: one error, then the end.
  kelp::sys::testing::syscalls_mut().readdir64 = [](struct __dirstream*) -> struct dirent64* {
    errno = EIO;
    return nullptr;
  };
  auto rd = kelp::fs::read_dir(dir_.c_str());
  // The stream opens without trouble; a failing readdir shows up as an item of the listing, not as
  // a failure of read_dir.
  ASSERT_TRUE(rd.is_ok());
  auto first = rd.value().next();
  ASSERT_TRUE(first.is_some());
  ASSERT_TRUE(first->is_err());
  EXPECT_EQ(first->error().os_code(), kelp::Option<std::int32_t>(EIO));
  // The hook still fails at this point, so an end here shows that the listing remembers it is
  // finished and does not ask again.
  EXPECT_TRUE(rd.value().next().is_none());
}

TEST_F(DirTest, DebugForms) {
  make_file("x", "");
  auto rd = kelp::fs::read_dir(dir_.c_str());
  ASSERT_TRUE(rd.is_ok());
  EXPECT_EQ(dbg(rd.value()), "\"" + dir_ + "\"");
  // The directory has a single file and the dots are left out, so the first item must be "x".
  auto e = rd.value().next();
  ASSERT_TRUE(e.is_some());
  EXPECT_EQ(dbg(e->value()), "DirEntry(\"" + path("x") + "\")");

  auto d = kelp::fs::Dir::open(dir_.c_str());
  ASSERT_TRUE(d.is_ok());
  // The descriptor number differs from run to run, so the expected text takes it from the handle.
  EXPECT_EQ(dbg(d.value()), "Dir { fd: " + std::to_string(d.value().as_raw_fd()) + ", path: \"" + dir_ +
                                "\", read: true, write: false }");
  EXPECT_EQ(dbg(kelp::fs::DirBuilder().recursive(true).mode(0750)),
            "DirBuilder { mode: 0o750, recursive: true }");
}

TEST_F(DirTest, ClosedirFailurePanics) {
  // The stream is closed; the failure is made up afterwards.
  kelp::sys::testing::syscalls_mut().closedir = [](struct __dirstream* d) -> int {
    ::closedir(d);
    // Only the reported result is false: the real close has already happened, so the test leaks no
    // descriptor.
    errno = EBADF;
    return -1;
  };
  // No entry is kept, so the listing is the stream's only owner and closes it at the end of the
  // inner block; the panic comes from that destruction. EBADF is 9 on Linux.
  KELP_EXPECT_PANIC({ auto rd = kelp::fs::read_dir(dir_.c_str()); },
                    "unexpected error during closedir: Os { code: 9, kind: Uncategorized, message: \"Bad file "
                    "descriptor\" }");
}

TEST_F(DirTest, DirOpensFilesRelativeToItself) {
  mkdir("d");
  make_file("d/inner", "inside");
  auto d = kelp::fs::Dir::open(path("d").c_str());
  ASSERT_TRUE(d.is_ok());
  EXPECT_NE(::fcntl(d.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  // The name is looked up from the open directory, not from the working directory, so the bare
  // "inner" finds d/inner.
  auto f = d.value().open_file("inner");
  ASSERT_TRUE(f.is_ok());
  EXPECT_NE(::fcntl(f.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  kelp::String s;
  ASSERT_TRUE(f.value().read_to_string(s).is_ok());
  EXPECT_EQ(fs_test::S(s), "inside");

  kelp::fs::OpenOptions o;
  // create_new demands that the name be unused, so the same options work once and then fail with
  // AlreadyExists.
  o.write(true).create_new(true);
  auto made = d.value().open_file("new", o);
  ASSERT_TRUE(made.is_ok());
  EXPECT_TRUE(present(path("d/new")));
  auto again = d.value().open_file("new", o);
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.error().kind(), kelp::io::ErrorKind::AlreadyExists);

  // The option checks of files hold for directories.
  kelp::fs::OpenOptions none;
  // Options that ask for neither reading nor writing are refused even though the directory exists.
  EXPECT_EQ(kelp::fs::Dir::open(path("d").c_str(), none).error().kind(), kelp::io::ErrorKind::InvalidInput);
  auto notdir = kelp::fs::Dir::open(path("d/inner").c_str());
  ASSERT_TRUE(notdir.is_err());
  EXPECT_EQ(notdir.error().kind(), kelp::io::ErrorKind::NotADirectory);
  // -1 is what system calls return for failure, so it is not accepted as a descriptor to own; the
  // call panics instead of returning an error.
  KELP_EXPECT_PANIC_HERE((void)kelp::fs::Dir::from_raw_fd(-1), "fd != -1");
}

// Recursive creation: every mkdir the library makes, in order.
std::vector<std::string> mkdir_calls;
// The path is noted before the call is made, so failed attempts appear in the list too; the tests
// depend on that to see the walk upwards.
int recording_mkdir(const char* p, mode_t m) {
  mkdir_calls.emplace_back(p);
  return ::mkdir(p, m);
}

TEST_F(DirTest, RecursiveCreationWalksUpThenCreatesDownwards) {
  mkdir("a");
  kelp::sys::testing::syscalls_mut().mkdir = recording_mkdir;
  mkdir_calls.clear();
  ASSERT_TRUE(kelp::fs::create_dir_all(path("a/b/c").c_str()).is_ok());
  // mkdir a/b/c fails (NotFound), a/b succeeds since a exists: the walk
  // stops there; then a/b/c is made.
  EXPECT_EQ(mkdir_calls, (std::vector<std::string>{path("a/b/c"), path("a/b"), path("a/b/c")}));
  // Where the top is missing too: x/y/z and x/y fail, x is made, then x/y
  // and x/y/z.
  mkdir_calls.clear();
  ASSERT_TRUE(kelp::fs::create_dir_all(path("x/y/z").c_str()).is_ok());
  EXPECT_EQ(mkdir_calls, (std::vector<std::string>{path("x/y/z"), path("x/y"), path("x"), path("x/y"), path("x/y/z")}));
  // Two levels missing below existing ones: the walk stops at the first mkdir that works.
  mkdir("p");
  mkdir("p/q");
  mkdir_calls.clear();
  ASSERT_TRUE(kelp::fs::create_dir_all(path("p/q/r/s").c_str()).is_ok());
  EXPECT_EQ(mkdir_calls, (std::vector<std::string>{path("p/q/r/s"), path("p/q/r"), path("p/q/r/s")}));
  struct stat st;
  ASSERT_EQ(::stat(path("a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // Already there: one mkdir.
  mkdir_calls.clear();
  ASSERT_TRUE(kelp::fs::create_dir_all(path("a/b/c").c_str()).is_ok());
  // The single mkdir fails because the name exists, and that counts as success since it is a
  // directory.
  EXPECT_EQ(mkdir_calls.size(), 1u);

  // The empty path and the root: no system call.
  mkdir_calls.clear();
  EXPECT_TRUE(kelp::fs::create_dir_all("").is_ok());
  EXPECT_TRUE(kelp::fs::create_dir_all("/").is_ok());
  EXPECT_TRUE(mkdir_calls.empty());
}

TEST_F(DirTest, RecursiveCreationErrors) {
  make_file("file", "x");
  // An existing name is accepted only if it is a directory; for a regular file the AlreadyExists
  // error is passed on.
  auto over_file = kelp::fs::create_dir_all(path("file").c_str());
  ASSERT_TRUE(over_file.is_err());
  EXPECT_EQ(over_file.error().kind(), kelp::io::ErrorKind::AlreadyExists);
  auto under_file = kelp::fs::create_dir_all(path("file/x/y").c_str());
  ASSERT_TRUE(under_file.is_err());
  // A missing parent makes the walk go up, but any other error ends it: "file" is not a directory,
  // so nothing could be created under it.
  EXPECT_EQ(under_file.error().kind(), kelp::io::ErrorKind::NotADirectory);

  // Not recursive: the kernel's answer as it is.
  mkdir("d");
  // The plain form reports an existing directory as an error, where the recursive form accepts it.
  EXPECT_EQ(kelp::fs::create_dir(path("d").c_str()).error().kind(), kelp::io::ErrorKind::AlreadyExists);
  EXPECT_EQ(kelp::fs::create_dir(path("x/y").c_str()).error().kind(), kelp::io::ErrorKind::NotFound);

  // The mode is used (before the umask).
  const mode_t old = ::umask(022);
  ASSERT_TRUE(kelp::fs::DirBuilder().mode(0751).create(path("m").c_str()).is_ok());
  ::umask(old);
  struct stat st;
  ASSERT_EQ(::stat(path("m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

// A directory made by someone else between the walk and the creation.
std::string racing_dir;
// For racing_dir the directory is made first and the caller then gets the result of a second
// mkdir, which fails because the name now exists. While the parent is missing both calls fail
// alike, so the walk upwards is not disturbed.
int mkdir_racing(const char* p, mode_t m) {
  if (p == racing_dir) {
    (void)::mkdir(p, m);  // the other process wins
  }
  return ::mkdir(p, m);
}

TEST_F(DirTest, RecursiveCreationToleratesDirectoriesMadeMeanwhile) {
  racing_dir = path("r/s");
  kelp::sys::testing::syscalls_mut().mkdir = mkdir_racing;
  // In order: r/s/t and r/s fail for lack of a parent, r is made, r/s then reports that it exists,
  // and r/s/t is made. Treating that report as fatal would stop one level short.
  ASSERT_TRUE(kelp::fs::create_dir_all(path("r/s/t").c_str()).is_ok());
  EXPECT_TRUE(kelp::Path(path("r/s/t").c_str()).is_dir());
}

TEST_F(DirTest, DeepCreation) {
  std::string rel;
  // 1000 one-letter names and 999 slashes make 1999 bytes, which together with a short temporary
  // directory stays below Linux's 4096-byte path limit.
  for (int i = 0; i < 1000; ++i) rel += (i ? "/d" : "d");
  // None of the levels exists, so the walk climbs through all 1000 before the first mkdir
  // succeeds, and then comes back down creating the rest.
  ASSERT_TRUE(kelp::fs::create_dir_all(kelp::Path(std::string_view(path(rel)))).is_ok());
  EXPECT_TRUE(kelp::Path(std::string_view(path(rel))).is_dir());
}

}  // namespace
