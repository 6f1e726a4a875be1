// Metadata: every field against stat(2) for each kind of file, through
// statx and through the classic calls; the statx probe and its fallback;
// the time accessors' failures; the device-number composition against the
// C library's makedev; and the Debug renderings of modes, types,
// permissions and whole records.
#include "fs_test_support.hpp"

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

using fs_test::dbg;
using fs_test::disp;
using kelp::fs::Metadata;
using kelp::sys::fs::unix::FileAttr;
using kelp::sys::fs::unix::StatxAvailability;
using kelp::sys::fs::unix::statx_availability;

// Compares what Metadata reports with what the C library's stat calls return for the same file.
// The fixture wraps the statx and classic stat entries of the syscall table, so a test can force
// either route by choosing an errno and then read from the counters which one ran. Whether statx
// works is remembered between calls; a test that needs a new decision midway resets that memory
// itself, on top of the reset around each test. The tests without the fixture need no files: they
// fill kernel records or modes by hand and check conversion, predicates and text.
class MetadataTest : public fs_test::TempDir {
 protected:
  // Per-entry call counts, and what the faked statx answers.
  static inline int statx_calls = 0, probe_calls = 0, classic_calls = 0;
  static inline int statx_errno = 0;  // 0: the real statx
  // 0 lets the kernel answer the probe; another positive value is the errno it fails with.
  static inline int probe_errno = 0;  // -1: the probe succeeds
  // Bits removed from stx_mask in a real answer, so that a field looks as if the filesystem had
  // not supplied it.
  static inline unsigned clear_mask = 0;
  // Sets the nanoseconds of the modification time to 1'000'000'000, one above the highest valid
  // value.
  static inline bool bad_mtime = false;

  void SetUp() override {
    // Must come first: the base saves the table here, and saving it after the fakes are in would
    // make TearDown restore the fakes.
    fs_test::TempDir::SetUp();
    // These are static, so values left by an earlier test have to be cleared.
    statx_calls = probe_calls = classic_calls = 0;
    statx_errno = probe_errno = 0;
    clear_mask = 0;
    bad_mtime = false;
    auto& t = kelp::sys::testing::syscalls_mut();
    t.statx = [](int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
      // A null output buffer marks the probe. A working statx cannot write its answer there and
      // fails with EFAULT, which is how the probe tells it from a missing one.
      if (out == nullptr) {
        ++probe_calls;
        if (probe_errno == -1) return 0;
        if (probe_errno == 0) return kelp::sys::real_syscalls().statx(dirfd, path, flags, mask, out);
        errno = probe_errno;
        return -1;
      }
      ++statx_calls;
      // An ordinary call asks for the basic fields, 0x7ff, and the creation time, 0x800, together
      // 0xfff.
      EXPECT_EQ(mask, 0xfffu);
      if (statx_errno != 0) {
        errno = statx_errno;
        return -1;
      }
      const int r = kelp::sys::real_syscalls().statx(dirfd, path, flags, mask, out);
      // The kernel's own answer is altered after the fact, so all the other fields stay real.
      out->stx_mask &= ~clear_mask;
      if (bad_mtime) out->stx_mtime.tv_nsec = 1'000'000'000;
      return r;
    };
    t.fstat64 = [](int fd, struct stat64* st) {
      // The three classic calls share one counter; the tests ask whether the fallback ran, not
      // which of the three it used.
      ++classic_calls;
      return kelp::sys::real_syscalls().fstat64(fd, st);
    };
    t.stat64 = [](const char* p, struct stat64* st) {
      ++classic_calls;
      return kelp::sys::real_syscalls().stat64(p, st);
    };
    t.lstat64 = [](const char* p, struct stat64* st) {
      ++classic_calls;
      return kelp::sys::real_syscalls().lstat64(p, st);
    };
  }

  // `times` false for files others touch all the time (/dev/null).
  static void expect_matches(const Metadata& m, const struct stat& st, bool times = true) {
    EXPECT_EQ(m.dev(), st.st_dev);
    EXPECT_EQ(m.ino(), st.st_ino);
    EXPECT_EQ(m.mode(), st.st_mode);
    EXPECT_EQ(m.nlink(), st.st_nlink);
    EXPECT_EQ(m.uid(), st.st_uid);
    EXPECT_EQ(m.gid(), st.st_gid);
    EXPECT_EQ(m.rdev(), st.st_rdev);
    EXPECT_EQ(m.size(), static_cast<std::uint64_t>(st.st_size));
    // size() and len() are two names for one value, and both must agree with stat.
    EXPECT_EQ(m.len(), static_cast<std::uint64_t>(st.st_size));
    EXPECT_EQ(m.blksize(), static_cast<std::uint64_t>(st.st_blksize));
    EXPECT_EQ(m.blocks(), static_cast<std::uint64_t>(st.st_blocks));
    // permissions() carries the full mode, type bits included, not just the lowest twelve.
    EXPECT_EQ(m.permissions().mode(), st.st_mode);
    expect_type_matches(m, st);
    // All that follows concerns timestamps; the type and the other fields have been checked by
    // now.
    if (!times) return;
    EXPECT_EQ(m.atime(), st.st_atim.tv_sec);
    EXPECT_EQ(m.atime_nsec(), st.st_atim.tv_nsec);
    EXPECT_EQ(m.mtime(), st.st_mtim.tv_sec);
    EXPECT_EQ(m.mtime_nsec(), st.st_mtim.tv_nsec);
    EXPECT_EQ(m.ctime(), st.st_ctim.tv_sec);
    EXPECT_EQ(m.ctime_nsec(), st.st_ctim.tv_nsec);
    // Compares the combined time value, which catches a mix-up of seconds and nanoseconds that the
    // separate accessors would not show.
    EXPECT_TRUE(m.modified().unwrap() ==
                kelp::time::SystemTime::from_timespec(
                    {st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)}).unwrap());
    EXPECT_TRUE(m.accessed().unwrap() ==
                kelp::time::SystemTime::from_timespec(
                    {st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec)}).unwrap());
  }

  // Compares each predicate with its macro for the same mode, so a type that answers true to two
  // predicates fails, as does one that answers to none.
  static void expect_type_matches(const Metadata& m, const struct stat& st) {
    const kelp::fs::FileType t = m.file_type();
    EXPECT_EQ(t.is_file(), S_ISREG(st.st_mode));
    EXPECT_EQ(t.is_dir(), S_ISDIR(st.st_mode));
    EXPECT_EQ(t.is_symlink(), S_ISLNK(st.st_mode));
    EXPECT_EQ(t.is_fifo(), S_ISFIFO(st.st_mode));
    EXPECT_EQ(t.is_char_device(), S_ISCHR(st.st_mode));
    EXPECT_EQ(t.is_block_device(), S_ISBLK(st.st_mode));
    EXPECT_EQ(t.is_socket(), S_ISSOCK(st.st_mode));
    // Metadata offers shortcuts for three of the types; they must agree with the FileType it
    // returns.
    EXPECT_EQ(m.is_file(), t.is_file());
    EXPECT_EQ(m.is_dir(), t.is_dir());
    EXPECT_EQ(m.is_symlink(), t.is_symlink());
  }

  // One file of every kind the kernel makes easily, and which predicate
  // says so.
  struct Kind {
    std::string name, path;
    // A member pointer, so that the loop over the kinds can call the matching predicate without a
    // switch.
    bool (kelp::fs::FileType::*is)() const noexcept;
  };
  // Creates the files as it goes, so it can run once per test: a second mkfifo on the same path
  // would fail with EEXIST. The regular file comes first, and the symbolic link test relies on
  // that.
  std::vector<Kind> kinds() {
    std::vector<Kind> k;
    k.push_back({"regular", make_file("regular", "twelve bytes"), &kelp::fs::FileType::is_file});
    k.push_back({"directory", dir_, &kelp::fs::FileType::is_dir});
    k.push_back({"char device", "/dev/null", &kelp::fs::FileType::is_char_device});
    const std::string fifo = path("fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    k.push_back({"fifo", fifo, &kelp::fs::FileType::is_fifo});
    const std::string sock = path("sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short of the array, so the path always
    // ends in a NUL.
    std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
    // Binding is what creates the socket file. Closing the descriptor does not remove it, so it
    // stays for the checks.
    EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(s);
    k.push_back({"socket", sock, &kelp::fs::FileType::is_socket});
    return k;
  }
};

TEST_F(MetadataTest, EveryKindMatchesStatThroughStatxAndThroughTheClassicCalls) {
  const auto all = kinds();
  const std::string link = path("link");
  ASSERT_EQ(::symlink(all[0].path.c_str(), link.c_str()), 0);

  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic calls" : "statx");
    // Without the reset, the second pass would still believe statx to be available and return
    // ENOSYS as its answer instead of falling back.
    kelp::sys::fs::unix::detail::reset_statx_availability_for_testing();
    statx_errno = classic ? ENOSYS : 0;
    // Failing the ordinary call alone is not enough: the real probe would answer EFAULT, and statx
    // would count as working.
    probe_errno = classic ? ENOSYS : 0;
    for (const Kind& k : all) {
      SCOPED_TRACE(k.name);
      struct stat st;
      // Called directly and not through the table, so the reference values are unaffected by the
      // fakes and add nothing to their counts.
      ASSERT_EQ(::stat(k.path.c_str(), &st), 0);
      auto m = kelp::fs::metadata(k.path.c_str());
      ASSERT_TRUE(m.is_ok()) << disp(m.error());
      const bool times = k.name != "char device";
      expect_matches(m.value(), st, times);
      EXPECT_TRUE((m.value().file_type().*k.is)());
      // None of these kinds is a symbolic link, so the variant that does not follow links must
      // give the same answer.
      auto l = kelp::fs::symlink_metadata(k.path.c_str());
      ASSERT_TRUE(l.is_ok());
      expect_matches(l.value(), st, times);
      if (k.name != "socket") {  // sockets cannot be opened
        // Opening a FIFO for reading waits for a writer unless O_NONBLOCK is set, and no writer
        // will come here.
        const int flags = k.name == "fifo" ? O_RDONLY | O_NONBLOCK : O_RDONLY;
        auto f = kelp::fs::OpenOptions().read(true).custom_flags(flags).open(k.path.c_str());
        ASSERT_TRUE(f.is_ok()) << disp(f.error());
        expect_matches(f.value().metadata().unwrap(), st, times);
      }
    }
    // A symbolic link: metadata follows it, symlink_metadata describes it.
    struct stat target, self;
    ASSERT_EQ(::stat(link.c_str(), &target), 0);
    ASSERT_EQ(::lstat(link.c_str(), &self), 0);
    auto followed = kelp::fs::metadata(link.c_str()).unwrap();
    auto itself = kelp::fs::symlink_metadata(link.c_str()).unwrap();
    expect_matches(followed, target);
    // Following the link reads it, which may touch its access time.
    expect_matches(itself, self, /* times */ false);
    EXPECT_TRUE(itself.is_symlink());
    EXPECT_FALSE(followed.is_symlink());
    // The link stores the absolute path of the regular file as its target, so its size is that
    // path's length.
    EXPECT_EQ(itself.len(), all[0].path.size()) << "a link's size is the length of its target";

    // Shows that the pass took the route it was meant to; without it, both passes could have used
    // the same calls and still matched.
    EXPECT_EQ(statx_availability(), classic ? StatxAvailability::Unavailable : StatxAvailability::Available);
  }
}

TEST_F(MetadataTest, ProbeOutcomes) {
  const std::string file = make_file("f", "x");
  struct Case {
    const char* name;
    // The first is the errno of the ordinary call, the second that of the probe, where -1 stands
    // for success.
    int statx_errno, probe_errno;
    StatxAvailability after;
  };
  // Only an EFAULT from the probe proves that statx works, and none of these rows gives one. The
  // result is Unavailable in each, whatever the first error was, even for EACCES or EIO.
  const Case cases[] = {
      {"missing statx", ENOSYS, ENOSYS, StatxAvailability::Unavailable},
      {"filtered statx", EPERM, EPERM, StatxAvailability::Unavailable},
      {"probe unexpectedly succeeds", EACCES, -1, StatxAvailability::Unavailable},
      {"probe says some other thing", EIO, EINVAL, StatxAvailability::Unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelp::sys::fs::unix::detail::reset_statx_availability_for_testing();
    statx_calls = probe_calls = classic_calls = 0;
    statx_errno = c.statx_errno;
    probe_errno = c.probe_errno;
    kelp::fs::File f = kelp::fs::File::open(file.c_str()).unwrap();

    // The first failure probes once, drops its error and falls back.
    auto m = f.metadata();
    ASSERT_TRUE(m.is_ok()) << disp(m.error());
    // Opening the File made no statx call, so the one counted here belongs to metadata().
    EXPECT_EQ(statx_calls, 1);
    EXPECT_EQ(probe_calls, 1);
    EXPECT_EQ(classic_calls, 1);
    EXPECT_EQ(statx_availability(), c.after);
    auto created = m.value().created();
    // The classic stat record has no creation time, so the accessor reports Unsupported. Its
    // message differs from the one for a filesystem that leaves the field out.
    ASSERT_TRUE(created.is_err());
    EXPECT_EQ(created.error().kind(), kelp::io::ErrorKind::Unsupported);
    EXPECT_EQ(disp(created.error()), "creation time is not available on this platform currently");

    // From then on statx is not tried at all, for descriptors and paths.
    ASSERT_TRUE(kelp::fs::metadata(file.c_str()).is_ok());
    ASSERT_TRUE(kelp::fs::symlink_metadata(file.c_str()).is_ok());
    ASSERT_TRUE(f.metadata().is_ok());
    EXPECT_EQ(statx_calls, 1);
    EXPECT_EQ(probe_calls, 1);
    // One fallback from the first call plus the three calls just made.
    EXPECT_EQ(classic_calls, 4);
  }
}

TEST_F(MetadataTest, WorkingStatxKeepsTheFirstError) {
  // The first call fails for its own reason (the file is missing); the
  // probe answers EFAULT, so statx works and the error is the answer.
  auto m = kelp::fs::metadata(path("missing").c_str());
  ASSERT_TRUE(m.is_err());
  EXPECT_EQ(m.error().os_code(), kelp::Option<std::int32_t>(ENOENT));
  // The first failure with availability unknown costs one probe, which the fake passes on to the
  // kernel.
  EXPECT_EQ(probe_calls, 1);
  // A file that statx cannot find is not looked up again with the older calls.
  EXPECT_EQ(classic_calls, 0);
  EXPECT_EQ(statx_availability(), StatxAvailability::Available);

  // Once available, a failure is the answer without a probe.
  auto again = kelp::fs::symlink_metadata(path("missing").c_str());
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.error().os_code(), kelp::Option<std::int32_t>(ENOENT));
  EXPECT_EQ(probe_calls, 1);
  EXPECT_EQ(classic_calls, 0);

  // A successful first call makes it available without a probe.
  kelp::sys::fs::unix::detail::reset_statx_availability_for_testing();
  // Clears the count from the first part, so a probe made by the successful call would be seen.
  probe_calls = 0;
  ASSERT_TRUE(kelp::fs::metadata(dir_.c_str()).is_ok());
  EXPECT_EQ(probe_calls, 0);
  EXPECT_EQ(statx_availability(), StatxAvailability::Available);
}

TEST_F(MetadataTest, ClassicCallFailuresCarryTheirErrno) {
  // Both fail, so the lookup moves on to the classic call.
  statx_errno = probe_errno = ENOSYS;
  auto m = kelp::fs::metadata(path("missing").c_str());
  ASSERT_TRUE(m.is_err());
  // The answer is ENOENT from the classic call, not the ENOSYS that led to it.
  EXPECT_EQ(m.error().os_code(), kelp::Option<std::int32_t>(ENOENT));
  // The length is given because a view built from the plain literal would end at the NUL. A path
  // with a NUL inside cannot be passed as a C string, so it is refused and not cut to "a".
  auto nul = kelp::fs::metadata(std::string_view("a\0b", 3));
  ASSERT_TRUE(nul.is_err());
  EXPECT_EQ(disp(nul.error()), "file name contained an unexpected NUL byte");
}

TEST_F(MetadataTest, CreationTime) {
  const std::string file = make_file("born", "x");
  auto m = kelp::fs::metadata(file.c_str()).unwrap();
  // The extra fields exist only when the record came from statx, so this also confirms the route
  // taken.
  ASSERT_TRUE(kelp::fs::detail::Inner::of(m).statx_extra_fields().is_some());
  // Filesystems may leave the creation time out and clear this bit, so the value is checked only
  // where it is present.
  if ((kelp::fs::detail::Inner::of(m).statx_extra_fields()->stx_mask & 0x800) != 0) {
    auto created = m.created();
    ASSERT_TRUE(created.is_ok());
    EXPECT_TRUE(created.value() <= m.modified().unwrap());
  }
  // Makes any filesystem look like one without creation times, so this branch runs everywhere.
  clear_mask = 0x800;
  auto without = kelp::fs::metadata(file.c_str()).unwrap().created();
  ASSERT_TRUE(without.is_err());
  EXPECT_EQ(without.error().kind(), kelp::io::ErrorKind::Unsupported);
  EXPECT_EQ(disp(without.error()), "creation time is not available for the filesystem");
}

TEST_F(MetadataTest, InvalidTimestamps) {
  const std::string file = make_file("t", "x");
  bad_mtime = true;
  auto m = kelp::fs::metadata(file.c_str()).unwrap();
  auto modified = m.modified();
  ASSERT_TRUE(modified.is_err());
  EXPECT_EQ(modified.error().kind(), kelp::io::ErrorKind::InvalidData);
  EXPECT_EQ(disp(modified.error()), "invalid timestamp");
  // Each time is validated when it is asked for: the lookup succeeded, and a bad modification time
  // does not spoil the access time.
  EXPECT_TRUE(m.accessed().is_ok());
  EXPECT_EQ(dbg(m).find("modified"), std::string::npos) << "a failing time is left out of Debug";
  EXPECT_NE(dbg(m).find("accessed"), std::string::npos);

  // A negative nanosecond field, read as unsigned, is out of range too.
  struct stat64 st {};
  st.st_mode = 0100644;
  st.st_atim.tv_nsec = -1;
  // The highest valid value, next to the invalid one above, pins the upper limit from inside.
  st.st_mtim.tv_nsec = 999'999'999;
  const FileAttr attr = FileAttr::from_stat64(st);
  EXPECT_TRUE(attr.accessed().is_err());
  EXPECT_TRUE(attr.modified().is_ok());

  struct statx stx {};
  // The creation-time bit is set, so the failure must come from the value itself and not from a
  // missing field.
  stx.stx_mask = 0xfff;
  stx.stx_btime.tv_nsec = 1'000'000'000;
  EXPECT_EQ(disp(FileAttr::from_statx(stx).created().error()), "invalid timestamp");
}

TEST(FileAttrFromStatx, DeviceNumbersComposeLikeMakedev) {
  // A fixed seed gives the same numbers in each run, so the index printed on a failure leads back
  // to the same input.
  std::mt19937_64 rng(20261220);
  for (int i = 0; i < 10000; ++i) {
    struct statx stx {};
    const auto draw = [&rng] {
      // Mix small numbers (real devices) with full 32-bit ones.
      const std::uint64_t r = rng();
      // The lowest bit picks the range and the upper 32 bits supply the number, so the choice does
      // not leak into the value. Masking with 0xfff gives 0 to 4095.
      return static_cast<std::uint32_t>((r & 1) ? (r >> 32) : ((r >> 32) & 0xfff));
    };
    stx.stx_dev_major = draw();
    stx.stx_dev_minor = draw();
    stx.stx_rdev_major = draw();
    stx.stx_rdev_minor = draw();
    const FileAttr a = FileAttr::from_statx(stx);
    // Major 8 with minor 1 gives 8 * 256 + 1 = 2049, but from minor 256 on the upper bits go
    // elsewhere in the number. A simple shift and or would pass for small numbers and fail here.
    ASSERT_EQ(a.as_stat64().st_dev, makedev(stx.stx_dev_major, stx.stx_dev_minor)) << i;
    ASSERT_EQ(a.as_stat64().st_rdev, makedev(stx.stx_rdev_major, stx.stx_rdev_minor)) << i;
  }
}

TEST(FileAttrFromStatx, CopiesTheOtherFields) {
  struct statx stx {};
  // Everything but the creation time is marked as supplied. stx_btime is filled in below all the
  // same, so created() has to go by the mask and not by the value.
  stx.stx_mask = 0x7ff;
  // This value and the size below exceed 32 bits, so a narrowing copy would show.
  stx.stx_ino = 1234567890123ull;
  stx.stx_nlink = 3;
  stx.stx_mode = 0100640;
  stx.stx_uid = 1000;
  stx.stx_gid = 100;
  stx.stx_size = 5000000000ull;
  stx.stx_blksize = 4096;
  stx.stx_blocks = 9765632;
  // Seconds and nanoseconds count up from 1 to 8 across the four times, so a swapped pair or a
  // swapped time shows as a wrong number.
  stx.stx_atime = {1, 2, 0};
  stx.stx_mtime = {3, 4, 0};
  stx.stx_ctime = {5, 6, 0};
  stx.stx_btime = {7, 8, 0};
  const Metadata m = kelp::fs::detail::Inner::make(FileAttr::from_statx(stx));
  EXPECT_EQ(m.ino(), 1234567890123ull);
  EXPECT_EQ(m.nlink(), 3u);
  EXPECT_EQ(m.mode(), 0100640u);
  EXPECT_EQ(m.uid(), 1000u);
  EXPECT_EQ(m.gid(), 100u);
  EXPECT_EQ(m.len(), 5000000000ull);
  EXPECT_EQ(m.blksize(), 4096u);
  EXPECT_EQ(m.blocks(), 9765632u);
  EXPECT_EQ(m.atime(), 1);
  EXPECT_EQ(m.atime_nsec(), 2);
  EXPECT_EQ(m.mtime(), 3);
  EXPECT_EQ(m.mtime_nsec(), 4);
  EXPECT_EQ(m.ctime(), 5);
  EXPECT_EQ(m.ctime_nsec(), 6);
  EXPECT_EQ(kelp::fs::detail::Inner::of(m).statx_extra_fields()->stx_mask, 0x7ffu);
  // 0x7ff lacks the 0x800 bit, so the 7 and 8 stored in the record are ignored.
  EXPECT_EQ(disp(m.created().error()), "creation time is not available for the filesystem");
  EXPECT_EQ(dbg(m),
            "Metadata { file_type: FileType { is_file: true, is_dir: false, is_symlink: false, .. }, "
            "permissions: Permissions(FilePermissions { mode: 0o100640 (-rw-r-----) }), len: 5000000000, "
            "modified: SystemTime { tv_sec: 3, tv_nsec: 4 }, accessed: SystemTime { tv_sec: 1, tv_nsec: 2 }, .. }");
  // Only the mask changes, and with it the created field joins the rendering.
  stx.stx_mask = 0xfff;
  EXPECT_EQ(dbg(kelp::fs::detail::Inner::make(FileAttr::from_statx(stx))),
            "Metadata { file_type: FileType { is_file: true, is_dir: false, is_symlink: false, .. }, "
            "permissions: Permissions(FilePermissions { mode: 0o100640 (-rw-r-----) }), len: 5000000000, "
            "modified: SystemTime { tv_sec: 3, tv_nsec: 4 }, accessed: SystemTime { tv_sec: 1, tv_nsec: 2 }, "
            "created: SystemTime { tv_sec: 7, tv_nsec: 8 }, .. }");
}

TEST(ModeDebug, Renderings) {
  struct Case {
    std::uint32_t mode;
    const char* text;
  };
  // The number is octal, padded to six digits. In 0100644 the type 010 gives "-" and 644 gives
  // rw-r--r--. In 0102745 the group digit 4 has no execute bit, so set-group-id shows as S: r-S.
  const Case cases[] = {
      {0100644, "0o100644 (-rw-r--r--)"},
      {0100000, "0o100000 (----------)"},
      {0100777, "0o100777 (-rwxrwxrwx)"},
      {0040755, "0o040755 (drwxr-xr-x)"},
      {0120777, "0o120777 (lrwxrwxrwx)"},
      {0010600, "0o010600 (prw-------)"},
      {0020666, "0o020666 (crw-rw-rw-)"},
      {0060660, "0o060660 (brw-rw----)"},
      {0140755, "0o140755"},  // sockets get no listing
      {0000644, "0o000644"},  // nor does an unknown type
      {0170644, "0o170644"},
      {0000000, "0o000000"},
      // Set-user-id and set-group-id: s with execute, S without.
      {0104755, "0o104755 (-rwsr-xr-x)"},
      {0104644, "0o104644 (-rwSr--r--)"},
      {0102755, "0o102755 (-rwxr-sr-x)"},
      {0102745, "0o102745 (-rwxr-Sr-x)"},
      {0106711, "0o106711 (-rws--s--x)"},
      // The sticky bit shows only on directories: t with execute, T without.
      {0041777, "0o041777 (drwxrwxrwt)"},
      {0041776, "0o041776 (drwxrwxrwT)"},
      {0101777, "0o101777 (-rwxrwxrwx)"},
      {0101776, "0o101776 (-rwxrwxrw-)"},
      {0047777, "0o047777 (drwsrwsrwt)"},
      {0047000, "0o047000 (d--S--S--T)"},
      // Values wider than six octal digits are not cut.
      {01100644, "0o1100644 (-rw-r--r--)"},
  };
  for (const Case& c : cases) {
    // The expected text contains the mode in octal, so it serves as the label too.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dbg(kelp::sys::fs::unix::Mode(c.mode)), c.text);
  }
}

TEST(TypeAndPermissionsDebug, Renderings) {
  using kelp::sys::fs::unix::FilePermissions;
  using InnerType = kelp::sys::fs::unix::FileType;
  // The inner type shows the mode it was built from; the public type further down shows only its
  // predicates.
  EXPECT_EQ(dbg(InnerType(040755)), "FileType { mode: 0o040755 (drwxr-xr-x) }");
  EXPECT_EQ(dbg(FilePermissions(0100600)), "FilePermissions { mode: 0o100600 (-rw-------) }");
  EXPECT_EQ(dbg(kelp::fs::Permissions::from_mode(0100600)),
            "Permissions(FilePermissions { mode: 0o100600 (-rw-------) })");
  EXPECT_EQ(dbg(kelp::fs::detail::Inner::make(InnerType(040755))),
            "FileType { is_file: false, is_dir: true, is_symlink: false, .. }");
  EXPECT_EQ(dbg(kelp::fs::detail::Inner::make(InnerType(0120777))),
            "FileType { is_file: false, is_dir: false, is_symlink: true, .. }");
  // In the indented form each struct gets its own lines, but the mode stays a single value. 0644
  // has no type bits, so there is no letter listing.
  EXPECT_EQ(fs_test::S(kelp::format("{:#?}", kelp::fs::Permissions::from_mode(0644))),
            "Permissions(\n    FilePermissions {\n        mode: 0o000644,\n    },\n)");
}

TEST(FileTypeAndPermissions, Predicates) {
  using InnerType = kelp::sys::fs::unix::FileType;
  // Only the type bits decide.
  EXPECT_TRUE(kelp::fs::detail::Inner::make(InnerType(0100000)) == kelp::fs::detail::Inner::make(InnerType(0107777)));
  // Equal permission bits do not make equal types: one is a regular file, the other a directory.
  EXPECT_FALSE(kelp::fs::detail::Inner::make(InnerType(0100644)) == kelp::fs::detail::Inner::make(InnerType(0040644)));
  // The socket type 0140000 contains the regular-file bit 0100000, so the type field must be
  // compared as a whole; testing a single bit would call a socket a file.
  EXPECT_FALSE(kelp::fs::detail::Inner::make(InnerType(0140000)).is_file());
  // 0170000 has all type bits set, those of a socket included, but equals no known type.
  EXPECT_FALSE(kelp::fs::detail::Inner::make(InnerType(0170000)).is_socket());

  struct Case {
    std::uint32_t mode;
    bool readonly;
    std::uint32_t made_readonly, made_writable;
  };
  // Read-only means that no write bit is set for anyone, so 0020 is not. Setting it clears all
  // three write bits, and unsetting it sets all three: 0644 goes to 0444 or to 0666, not back to
  // 0644. In 04750 the set-user-id bit survives both.
  const Case cases[] = {
      {0644, false, 0444, 0666},
      {0444, true, 0444, 0666},
      {0100755, false, 0100555, 0100777},
      {0000, true, 0000, 0222},
      {0020, false, 0000, 0222},
      {04750, false, 04550, 04772},
  };
  for (const Case& c : cases) {
    // The label is printed in decimal: 0644 appears as 420.
    SCOPED_TRACE(c.mode);
    kelp::fs::Permissions p = kelp::fs::Permissions::from_mode(c.mode);
    EXPECT_EQ(p.mode(), c.mode);
    EXPECT_EQ(p.readonly(), c.readonly);
    p.set_readonly(true);
    EXPECT_EQ(p.mode(), c.made_readonly);
    EXPECT_TRUE(p.readonly());
    // Starts over from the original mode, so the expected value does not depend on the read-only
    // step before it.
    p = kelp::fs::Permissions::from_mode(c.mode);
    p.set_readonly(false);
    EXPECT_EQ(p.mode(), c.made_writable);
    EXPECT_FALSE(p.readonly());
  }
}

}  // namespace
