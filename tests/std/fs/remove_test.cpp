// Tree removal on real trees: deep, wide, links of every kind, a racing
// thread swapping a directory for a link to outside, refusals.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <kelp/fs/fs.hpp>

#include "tree_support.hpp"

namespace {

using fs_test::TreeTest;
using RemoveTest = TreeTest;

kelp::Path P(const std::string& s) { return kelp::Path(std::string_view(s)); }

TEST_F(RemoveTest, RemovesANestedTreeWithEveryKindOfEntry) {
  mkdir("t");
  mkdir("t/a");
  mkdir("t/a/b");
  make_file("t/f", "x");
  make_file("t/a/b/g", "y");
  // A plain open of a FIFO for reading waits for a writer, so a removal that opened entries that
  // way would hang here.
  ASSERT_EQ(::mkfifo(path("t/a/fifo").c_str(), 0600), 0);
  // The target does not exist, so a check that followed the link would take the entry for missing
  // and leave it behind, and its parent could then not be removed.
  symlink("nowhere", "t/dangling");
  mkdir("t/empty");
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("t"))).is_ok());
  EXPECT_FALSE(present(path("t")));
}

TEST_F(RemoveTest, LinksAreRemovedNeverFollowed) {
  mkdir("outside");
  make_file("outside/keep", "precious");
  mkdir("t");
  symlink(path("outside"), "t/to_dir");
  symlink(path("outside/keep"), "t/to_file");
  // A link to a directory at the top: only the link goes.
  symlink(path("outside"), "top_link");
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("top_link"))).is_ok());
  EXPECT_FALSE(present(path("top_link")));
  EXPECT_TRUE(present(path("outside/keep")));
  // Links inside the tree: removed as links.
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("t"))).is_ok());
  EXPECT_FALSE(present(path("t")));
  // The full set of names is compared, so an extra entry would be noticed as well as a lost one.
  EXPECT_EQ(names(path("outside")), (std::set<std::string>{"keep"}));
}

TEST_F(RemoveTest, TopLevelErrors) {
  make_file("file", "x");
  struct Case { std::string path; kelp::io::ErrorKind kind; };
  const Case cases[] = {{path("file"), kelp::io::ErrorKind::NotADirectory},
                        {path("missing"), kelp::io::ErrorKind::NotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = kelp::fs::remove_dir_all(P(c.path));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), c.kind);
  }
  // The NotADirectory case must not have removed the file on its way to the error.
  EXPECT_TRUE(present(path("file")));
}

TEST_F(RemoveTest, WideTree) {
  mkdir("w");
  // Far more entries than a single read of a directory returns, so the listing has to be continued
  // several times.
  for (int i = 0; i < 10000; ++i) {
    const std::string p = path("w/" + std::to_string(i));
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Taken once the files are created and closed, so a difference afterwards comes from descriptors
  // the removal left open.
  const int before = fs_test::open_fd_count();
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("w"))).is_ok());
  EXPECT_FALSE(present(path("w")));
  EXPECT_EQ(fs_test::open_fd_count(), before);
}

TEST_F(RemoveTest, DeepTree) {
  std::string rel = "deep";
  // Gives 1001 nested directories but a relative path of only 2004 bytes, which leaves room under
  // the 4096 byte limit of Linux for creating the leaf by its full path.
  for (int i = 0; i < 1000; ++i) rel += "/d";
  ASSERT_TRUE(kelp::fs::create_dir_all(P(path(rel))).is_ok());
  make_file(rel + "/leaf", "x");
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("deep"))).is_ok());
  EXPECT_FALSE(present(path("deep")));
}

// Every directory is opened relative to its parent, close-on-exec, not
// following a link, as a directory.
std::vector<int> open_flags_seen;
// Notes the flags and passes the call on unchanged, so the removal really takes place. The list is
// global and keeps its contents until a test clears it.
int recording_openat(int dirfd, const char* p, int flags, unsigned mode) {
  open_flags_seen.push_back(flags);
  return ::openat64(dirfd, p, flags, mode);
}

TEST_F(RemoveTest, OpensEachDirectoryOnceRelativeToItsParent) {
  mkdir("t");
  mkdir("t/a");
  mkdir("t/a/b");
  make_file("t/a/b/f", "x");
  open_flags_seen.clear();
  kelp::sys::testing::syscalls_mut().openat64 = recording_openat;
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("t"))).is_ok());
  // One open each for t, a and b; the file f must be unlinked without being opened.
  ASSERT_EQ(open_flags_seen.size(), 3u);
  for (int f : open_flags_seen) {
    EXPECT_NE(f & O_CLOEXEC, 0);
    // O_NOFOLLOW makes the open fail if a link has taken the directory's place since it was
    // listed.
    EXPECT_NE(f & O_NOFOLLOW, 0);
    EXPECT_NE(f & O_DIRECTORY, 0);
  }
}

TEST_F(RemoveTest, UnknownEntryTypesAreTriedAsDirectories) {
  mkdir("t");
  mkdir("t/sub");
  make_file("t/sub/f", "x");
  make_file("t/g", "y");
  // With its type hidden, this link looks the same as a directory in the listing, yet it has to be
  // removed as a link.
  symlink(path("t/sub"), "t/link");
  // Some file systems really do report DT_UNKNOWN. The type is overwritten in the entry the real
  // call returned, and the null at the end of the listing is passed on untouched.
  kelp::sys::testing::syscalls_mut().readdir64 = [](struct __dirstream* d) {
    struct dirent64* e = fs_test_real_readdir(d);
    if (e != nullptr) e->d_type = DT_UNKNOWN;
    return e;
  };
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("t"))).is_ok());
  EXPECT_FALSE(present(path("t")));
}

TEST_F(RemoveTest, ReadOnlyDirectory) {
  if (fs_test::running_as_root()) GTEST_SKIP() << "root is not held back by directory permissions";
  mkdir("t");
  mkdir("t/ro");
  make_file("t/ro/f", "x");
  // 0555 still lets the directory be listed and entered, but unlinking f needs write permission on
  // it and fails.
  ASSERT_EQ(::chmod(path("t/ro").c_str(), 0555), 0);
  // The result is kept and checked only after the permissions are back, so a failed assertion
  // can't leave behind a directory that can't be emptied.
  auto r = kelp::fs::remove_dir_all(P(path("t")));
  ::chmod(path("t/ro").c_str(), 0755);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::PermissionDenied);
  EXPECT_TRUE(present(path("t/ro/f")));
}

TEST_F(RemoveTest, RefusalsStopTheRemovalAndVanishedEntriesDoNot) {
  mkdir("t");
  make_file("t/f", "x");
  // A refusal (as for a read-only directory) is the error; the tree stays.
  kelp::sys::testing::syscalls_mut().unlinkat = [](int, const char*, int) -> int {
    errno = EACCES;
    return -1;
  };
  auto r = kelp::fs::remove_dir_all(P(path("t")));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::PermissionDenied);
  EXPECT_TRUE(present(path("t/f")));

  // An entry that vanished meanwhile (ENOENT) is fine.
  kelp::sys::testing::syscalls_mut().unlinkat = [](int dirfd, const char* p, int flags) -> int {
    // Zero flags mean an entry that is not a directory. It is really unlinked before ENOENT is
    // reported, as if someone else had been faster, so the directory is empty when its own removal
    // reaches the real call.
    if (flags == 0) {
      (void)::unlinkat(dirfd, p, 0);
      errno = ENOENT;
      return -1;
    }
    return ::unlinkat(dirfd, p, flags);
  };
  ASSERT_TRUE(kelp::fs::remove_dir_all(P(path("t"))).is_ok());
  EXPECT_FALSE(present(path("t")));
}

// A thread keeps putting a symbolic link to an outside directory where a
// subdirectory of the tree was, and back, while the tree is removed: nothing
// outside may ever be removed, whatever the removal itself reports.
TEST_F(RemoveTest, RacingSwapOfADirectoryForALinkNeverLeavesTheTree) {
  mkdir("outside");
  for (int i = 0; i < 20; ++i) make_file("outside/keep" + std::to_string(i), "precious");
  // Taken once before all rounds and compared after each, so a loss in any round is caught.
  const std::set<std::string> outside_names = names(path("outside"));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    mkdir("t");
    for (int s = 0; s < 8; ++s) {
      const std::string sub = "t/sub" + std::to_string(s);
      mkdir(sub);
      for (int i = 0; i < 20; ++i) make_file(sub + "/f" + std::to_string(i), "x");
    }
    std::atomic<bool> stop{false};
    const std::string outside = path("outside");
    const std::string base = dir_;
    std::thread attacker([&] {
      // Bounded by a count of swaps.
      for (int i = 0; i < 3000 && !stop.load(std::memory_order_relaxed); ++i) {
        const std::string sub = base + "/t/sub" + std::to_string(i % 8);
        // Round and step make the name unique, so a rename never meets an earlier stash.
        const std::string stash = base + "/stash" + std::to_string(round) + "_" + std::to_string(i);
        // The rename takes the directory, or a link placed there earlier, out of the tree. For a
        // moment the name is missing, then it leads outside. Once the removal has taken the entry,
        // the rename fails and no link is made.
        if (::rename(sub.c_str(), stash.c_str()) == 0) (void)::symlink(outside.c_str(), sub.c_str());
      }
    });
    (void)kelp::fs::remove_dir_all(P(path("t")));
    stop.store(true);
    // Joined before the names are read, so nothing moves during the comparison and the strings the
    // thread holds by reference outlive it.
    attacker.join();
    EXPECT_EQ(names(path("outside")), outside_names);
    std::error_code ec;
    // Clears the stashes and whatever is left of t, so the next round can create its tree afresh.
    // std::filesystem::remove_all removes links without following them, which keeps outside intact
    // here too.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string n = e.path().filename();
      if (n != "outside") std::filesystem::remove_all(e.path(), ec);
    }
  }
}

}  // namespace
