// File operations on real files in a fresh directory: reading, writing,
// seeking and the stream length (also of /proc files that report size 0),
// positioned I/O, truncation, syncs, permissions, times, advisory locks,
// cloning and the Debug form. The system-call seam counts calls and
// injects EINTR where the retry rules matter.
#include "fs_test_support.hpp"

#include <sys/file.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fs_test::dbg;
using fs_test::disp;
using kelp::fs::File;
using kelp::fs::OpenOptions;
using kelp::io::SeekFrom;

// Drives File on real files and checks the outcome through its own methods, plain C calls or a
// second descriptor. Where the number or outcome of kernel calls matters, a test replaces an entry
// of the process-wide syscall table with a lambda that records into the fixture's static counters
// and then forwards to the real call or fails with a chosen errno. A replacement stays active for
// the rest of the test, until TearDown restores the saved table, so where it goes in decides which
// calls are counted. The counters survive from one test to the next, so a test sets the ones it
// relies on before reading them.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// The length is passed explicitly, so a NUL byte does not cut the text short. A fixed array
// converts as a whole: str(buf) on five bytes compares all five, even after a shorter read.
std::string str(std::span<const std::uint8_t> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

class FileTest : public fs_test::TempDir {
 protected:
  // Opens without truncating, so an existing file would keep its contents; the tests pass names
  // that are new in their directory and therefore start empty at position 0. The check is an
  // EXPECT because ASSERT macros only work in functions returning void.
  File open_rw(const std::string& name) {
    auto f = OpenOptions().read(true).write(true).create(true).open(path(name).c_str());
    EXPECT_TRUE(f.is_ok());
    return std::move(f).value();
  }

  // Calls of the entries that the retry and sizing rules are about.
  static inline int calls = 0;
  // EINTR failures a fake still has to deliver. It takes one off per failure and forwards to the
  // real call once this is 0. The fakes capture nothing, which is why this state is static.
  static inline int interruptions = 0;
  // The buffer count handed to the most recent readv call.
  static inline int last_iovcnt = 0;
};

TEST_F(FileTest, WriteSeekAndReadBack) {
  File f = open_rw("data");
  ASSERT_TRUE(f.write_all(bytes("hello world")).is_ok());
  // "hello world" is 11 bytes, and the write starts at 0.
  EXPECT_EQ(f.stream_position().unwrap(), 11u);
  EXPECT_EQ(f.seek(SeekFrom::Start(0)).unwrap(), 0u);

  std::uint8_t buf[5];
  EXPECT_EQ(f.read(buf).unwrap(), 5u);
  EXPECT_EQ(str(buf), "hello");
  // The read left the position at 5; one more byte skips the space and lands on the "w".
  EXPECT_EQ(f.seek(SeekFrom::Current(1)).unwrap(), 6u);
  // Counted from the end this is 11 - 5 = 6, the same place as the relative seek before it.
  EXPECT_EQ(f.seek(SeekFrom::End(-5)).unwrap(), 6u);
  kelp::Vec<std::uint8_t> rest;
  // Reading starts at the current position, so only the 5 bytes from offset 6 on are appended.
  EXPECT_EQ(f.read_to_end(rest).unwrap(), 5u);
  EXPECT_EQ(str(rest), "world");
  EXPECT_EQ(f.read(buf).unwrap(), 0u) << "end of file";
  ASSERT_TRUE(f.rewind().is_ok());
  EXPECT_EQ(f.stream_position().unwrap(), 0u);
  ASSERT_TRUE(f.flush().is_ok());

  // Seeking before the start fails; so does a start offset beyond the
  // signed range, which the kernel sees as negative.
  for (SeekFrom bad : {SeekFrom::Current(-1), SeekFrom::End(-12), SeekFrom::Start(std::uint64_t{1} << 63)}) {
    // The rewind left the position at 0, so Current(-1) asks for -1. End(-12) gives 11 - 12 = -1,
    // and 1 << 63 becomes the lowest negative value once read as signed.
    SCOPED_TRACE(dbg(bad));
    auto r = f.seek(bad);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().os_code(), kelp::Option<std::int32_t>(EINVAL));
  }
  // Past the end is fine.
  EXPECT_EQ(f.seek(SeekFrom::End(100)).unwrap(), 111u);
}

// Everything a File does as a stream it also does through a const File,
// and a shared File passes where the stream interfaces are taken.
kelp::io::Result<std::size_t> drain(kelp::io::Read& r, kelp::Vec<std::uint8_t>& out) { return r.read_to_end(out); }
kelp::io::Result<void> say(kelp::io::Write& w, std::string_view s) { return w.write_all(bytes(s)); }
// Takes a distance to go backwards, hence the negation, and returns the new absolute position.
kelp::io::Result<std::uint64_t> back(kelp::io::Seek& s, std::int64_t n) { return s.seek(SeekFrom::Current(-n)); }

TEST_F(FileTest, StreamOperationsThroughASharedFile) {
  File owned = open_rw("shared");
  // Calls through this reference can only pick const members; the owner stays at hand to compare
  // addresses and positions later.
  const File& f = owned;
  ASSERT_TRUE(f.write_all(bytes("hello ")).is_ok());
  EXPECT_EQ(f.write(bytes("world")).unwrap(), 5u);
  ASSERT_TRUE(kelp::io::write(f, "{}!", 42).is_ok());
  ASSERT_TRUE(f.flush().is_ok());
  // 6 bytes of "hello ", 5 of "world" and 3 of the formatted "42!" make 14.
  EXPECT_EQ(f.stream_position().unwrap(), 14u);
  EXPECT_EQ(f.stream_len().unwrap(), 14u);
  EXPECT_EQ(f.seek(SeekFrom::Start(6)).unwrap(), 6u);

  std::uint8_t five[5];
  ASSERT_TRUE(f.read_exact(five).is_ok());
  EXPECT_EQ(str(five), "world");
  ASSERT_TRUE(f.seek_relative(-5).is_ok());
  // The relative seek went from 11 back to 6, so this reads "world" a second time and leaves just
  // "42!" for read_to_end.
  EXPECT_EQ(f.read(five).unwrap(), 5u);
  kelp::Vec<std::uint8_t> rest;
  EXPECT_EQ(f.read_to_end(rest).unwrap(), 3u);
  EXPECT_EQ(str(rest), "42!");
  ASSERT_TRUE(f.rewind().is_ok());
  kelp::String text;
  EXPECT_EQ(f.read_to_string(text).unwrap(), 14u);
  EXPECT_EQ(text.as_string_view(), "hello world42!");

  // As io::Read, io::Write and io::Seek objects; the position is the one
  // the File itself has.
  kelp::fs::FileRef r = f.by_ref();
  // The reference object points at the original File and does not duplicate it, so a move through
  // one is seen by the other.
  EXPECT_EQ(&r.get_ref(), &owned);
  ASSERT_TRUE(say(r, " more").is_ok());
  // read_to_string stopped at the end, offset 14, so the 5 bytes of " more" are appended there and
  // the position becomes 19.
  EXPECT_EQ(owned.stream_position().unwrap(), 19u);
  // 19 - 4 = 15 is just behind the space, which is why the drain yields "more" without it.
  EXPECT_EQ(back(r, 4).unwrap(), 15u);
  kelp::Vec<std::uint8_t> tail;
  EXPECT_EQ(drain(r, tail).unwrap(), 4u);
  EXPECT_EQ(str(tail), "more");
  EXPECT_TRUE(r.is_read_vectored());
  EXPECT_TRUE(r.is_write_vectored());
  EXPECT_EQ(r.stream_len().unwrap(), 19u);
  ASSERT_TRUE(owned.rewind().is_ok());
  std::uint8_t a[5], b[6];
  kelp::io::IoSliceMut slices[] = {kelp::io::IoSliceMut(a), kelp::io::IoSliceMut(b)};
  // The buffers are filled in order: "hello" goes into the 5-byte one, " world" with its leading
  // space into the 6-byte one.
  EXPECT_EQ(f.read_vectored(slices).unwrap(), 11u);
  EXPECT_EQ(str(a) + str(b), "hello world");
}

TEST_F(FileTest, ConvenienceOpeners) {
  const std::string p = make_file("conv", "old contents");
  File r = File::open(p.c_str()).unwrap();
  // F_GETFL also returns status flags, and O_RDONLY is 0, so the access mode has to be masked out
  // and compared for equality; testing a bit would not work.
  EXPECT_EQ(::fcntl(r.as_raw_fd(), F_GETFL) & O_ACCMODE, O_RDONLY);

  File w = File::create(p.c_str()).unwrap();
  EXPECT_EQ(::fcntl(w.as_raw_fd(), F_GETFL) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(w.metadata().unwrap().len(), 0u) << "create truncates";

  // The file exists from the steps above, so an exclusive create must refuse it and not open or
  // empty it.
  auto again = File::create_new(p.c_str());
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.error().kind(), kelp::io::ErrorKind::AlreadyExists);
  File fresh = File::create_new(path("fresh").c_str()).unwrap();
  // create_new opens for reading and writing, unlike create, which the check above found to be
  // write-only.
  EXPECT_EQ(::fcntl(fresh.as_raw_fd(), F_GETFL) & O_ACCMODE, O_RDWR);
}

TEST_F(FileTest, SeekFromDebug) {
  EXPECT_EQ(dbg(SeekFrom::Start(5)), "Start(5)");
  EXPECT_EQ(dbg(SeekFrom::End(-1)), "End(-1)");
  EXPECT_EQ(dbg(SeekFrom::Current(0)), "Current(0)");
}

TEST_F(FileTest, ReadToEndReservesTheRemainderOnce) {
  const std::string contents(100000, 'k');
  make_file("big", contents);
  File f = File::open(path("big").c_str()).unwrap();
  ASSERT_TRUE(f.seek(SeekFrom::Start(1000)).is_ok());
  // The hint is size minus position: 100000 - 1000 = 99000.
  EXPECT_EQ(kelp::fs::buffer_capacity_required(f), kelp::Option<std::size_t>(99000));
  kelp::Vec<std::uint8_t> buf;
  kelp::io::Read& reader = f;  // the sizing must not depend on the static type
  EXPECT_EQ(reader.read_to_end(buf).unwrap(), 99000u);
  EXPECT_EQ(buf.len(), 99000u);
  // Equality, not a lower bound: with the buffer exactly full, read_to_end must still find out
  // that the file has ended without growing the vector for one more read.
  EXPECT_EQ(buf.capacity(), 99000u) << "sized from the metadata, never regrown";

  // Past the end the hint saturates at 0.
  ASSERT_TRUE(f.seek(SeekFrom::Start(200000)).is_ok());
  // The position 200000 is beyond the size 100000; a plain unsigned subtraction would wrap to a
  // huge reservation.
  EXPECT_EQ(kelp::fs::buffer_capacity_required(f), kelp::Option<std::size_t>(0));
}

TEST_F(FileTest, ReadToStringChecksOnlyWhatItAppends) {
  make_file("text", "h\xc3\xa9llo");
  // 0x80 is a continuation byte with no lead byte before it, so the contents are invalid although
  // they start with a valid "ok".
  make_file("bad", "ok\x80");
  kelp::String s;
  s.push_str("before ");
  File good = File::open(path("text").c_str()).unwrap();
  // The count is in bytes, not characters: the accented letter takes two, giving 6 for five
  // letters.
  EXPECT_EQ(good.read_to_string(s).unwrap(), 6u);
  EXPECT_EQ(fs_test::S(s), "before h\xc3\xa9llo");

  File bad = File::open(path("bad").c_str()).unwrap();
  // The target already holds text. On failure the whole read is undone, the valid "ok" included,
  // while the earlier text stays.
  auto r = bad.read_to_string(s);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::InvalidData);
  EXPECT_EQ(disp(r.error()), "stream did not contain valid UTF-8");
  EXPECT_EQ(fs_test::S(s), "before h\xc3\xa9llo") << "the invalid part is taken out again";
}

TEST_F(FileTest, VectoredReadPassesAtMost1024Buffers) {
  // The file is longer than the 2000 buffers together, so a short count can come only from the
  // limit on buffers and not from the end of the file.
  make_file("v", std::string(3000, 'v'));
  File f = File::open(path("v").c_str()).unwrap();
  kelp::sys::testing::syscalls_mut().readv = [](int fd, const struct iovec* iov, int n) {
    last_iovcnt = n;
    return kelp::sys::real_syscalls().readv(fd, iov, n);
  };
  std::vector<std::uint8_t> storage(2000);
  std::vector<kelp::io::IoSliceMut> slices;
  // One byte per buffer makes the number of bytes read equal to the number of buffers used.
  for (std::size_t i = 0; i < storage.size(); ++i) slices.emplace_back(std::span<std::uint8_t>(&storage[i], 1));
  EXPECT_TRUE(f.is_read_vectored());
  // Linux refuses a readv with more than 1024 entries with EINVAL. The list is therefore cut, and
  // the caller sees an ordinary short read.
  EXPECT_EQ(f.read_vectored(slices).unwrap(), 1024u);
  EXPECT_EQ(last_iovcnt, 1024);
  EXPECT_EQ(storage[1023], 'v');
  // The vector starts zeroed, so a 0 here shows that buffer 1025 was not written.
  EXPECT_EQ(storage[1024], 0);
}

TEST_F(FileTest, VectoredWriteAndReadBuf) {
  File f = open_rw("w");
  const std::string a = "abc", b = "defg";
  const kelp::io::IoSlice parts[] = {kelp::io::IoSlice(bytes(a)), kelp::io::IoSlice(bytes(b))};
  EXPECT_TRUE(f.is_write_vectored());
  EXPECT_EQ(f.write_vectored(parts).unwrap(), 7u);
  ASSERT_TRUE(f.rewind().is_ok());

  std::uint8_t storage[4];
  // The buffer begins with nothing filled; filled() then covers only what the read delivered, here
  // 4 of the 7 bytes, running across the boundary between the two written parts.
  kelp::io::BorrowedBuf buf = kelp::io::BorrowedBuf::from_uninit(storage, sizeof storage);
  kelp::io::BorrowedCursor cursor = buf.unfilled();
  ASSERT_TRUE(f.read_buf(cursor).is_ok());
  EXPECT_EQ(str(buf.filled()), "abcd");
}

TEST_F(FileTest, PositionedIoLeavesThePositionAlone) {
  File f = open_rw("p");
  ASSERT_TRUE(f.write_all(bytes("0123456789")).is_ok());
  // A position that is neither 0 nor the end, so a positioned call that moved it or reset it would
  // show in the last check.
  ASSERT_TRUE(f.seek(SeekFrom::Start(2)).is_ok());

  EXPECT_EQ(f.write_at(bytes("AB"), 4).unwrap(), 2u);
  std::uint8_t buf[4];
  // The file is now "0123AB6789"; four bytes from offset 3 are "3AB6".
  EXPECT_EQ(f.read_at(buf, 3).unwrap(), 4u);
  EXPECT_EQ(str(buf), "3AB6");

  const std::string x = "x", yz = "yz";
  const kelp::io::IoSlice out[] = {kelp::io::IoSlice(bytes(x)), kelp::io::IoSlice(bytes(yz))};
  // "x" and "yz" land back to back at 7, 8 and 9, giving "0123AB6xyz".
  EXPECT_EQ(f.write_vectored_at(out, 7).unwrap(), 3u);
  std::uint8_t h[2], t[3];
  kelp::io::IoSliceMut in[] = {kelp::io::IoSliceMut(std::span<std::uint8_t>(h)),
                               kelp::io::IoSliceMut(std::span<std::uint8_t>(t))};
  EXPECT_EQ(f.read_vectored_at(in, 5).unwrap(), 5u);
  EXPECT_EQ(str(h) + str(t), "B6xyz");

  std::uint8_t storage[8];
  kelp::io::BorrowedBuf bb = kelp::io::BorrowedBuf::from_uninit(storage, sizeof storage);
  kelp::io::BorrowedCursor cursor = bb.unfilled();
  // Only 4 bytes follow offset 6, so the 8-byte buffer is left half filled; that is a success for
  // read_buf_at, unlike the exact read further down.
  ASSERT_TRUE(f.read_buf_at(cursor, 6).is_ok());
  EXPECT_EQ(str(bb.filled()), "6xyz");

  // Offset 10 is the current end, so this write grows the file to 13 bytes.
  ASSERT_TRUE(f.write_all_at(bytes("END"), 10).is_ok());
  std::uint8_t all[13];
  ASSERT_TRUE(f.read_exact_at(all, 0).is_ok());
  EXPECT_EQ(str(all), "0123AB6xyzEND");
  // From offset 5 only 13 - 5 = 8 bytes are left for a 13-byte buffer, so the exact read hits the
  // end before it is full.
  auto eof = f.read_exact_at(all, 5);
  ASSERT_TRUE(eof.is_err());
  EXPECT_EQ(eof.error().kind(), kelp::io::ErrorKind::UnexpectedEof);
  EXPECT_EQ(disp(eof.error()), "failed to fill whole buffer");

  EXPECT_EQ(f.stream_position().unwrap(), 2u);
}

TEST_F(FileTest, StreamLengthFromMetadata) {
  File f = open_rw("len");
  ASSERT_TRUE(f.write_all(bytes("12345")).is_ok());
  ASSERT_TRUE(f.seek(SeekFrom::Start(1)).is_ok());
  // Cleared after the seek that sets up position 1, so that only seeks made by stream_len can
  // count.
  calls = 0;
  kelp::sys::testing::syscalls_mut().lseek64 = [](int fd, off64_t off, int whence) {
    ++calls;
    return kelp::sys::real_syscalls().lseek64(fd, off, whence);
  };
  EXPECT_EQ(f.stream_len().unwrap(), 5u);
  EXPECT_EQ(calls, 0) << "a non-zero size needs no seeking";
  EXPECT_EQ(f.stream_position().unwrap(), 1u);
}

TEST_F(FileTest, StreamLengthOfFilesReportingZero) {
  calls = 0;
  kelp::sys::testing::syscalls_mut().lseek64 = [](int fd, off64_t off, int whence) {
    ++calls;
    return kelp::sys::real_syscalls().lseek64(fd, off, whence);
  };
  // /proc/self/cmdline reports size 0; its end offset is 0 too. From
  // position 3 the length is found at the end and the position put back.
  File cmdline = File::open("/proc/self/cmdline").unwrap();
  std::uint8_t buf[3];
  // Moves the position to 3, away from both 0 and the end, so that a missing seek back would be
  // noticed.
  ASSERT_EQ(cmdline.read(buf).unwrap(), 3u);
  ASSERT_EQ(cmdline.metadata().unwrap().len(), 0u);
  calls = 0;
  // A separate open has its own offset, so finding the end here does not disturb the File under
  // test. The direct lseek64 also bypasses the table and is not counted.
  const int other = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  const off64_t end = ::lseek64(other, 0, SEEK_END);
  ::close(other);
  EXPECT_EQ(cmdline.stream_len().unwrap(), static_cast<std::uint64_t>(end));
  EXPECT_EQ(calls, 3) << "position, end, back";
  // Asked through the C library, so the check does not rely on the File's own position and adds
  // nothing to the count.
  EXPECT_EQ(::lseek64(cmdline.as_raw_fd(), 0, SEEK_CUR), 3);
  // The stream of a shared File measures the same way.
  EXPECT_EQ(cmdline.by_ref().stream_len().unwrap(), static_cast<std::uint64_t>(end));
  EXPECT_EQ(::lseek64(cmdline.as_raw_fd(), 0, SEEK_CUR), 3);

  // An empty file is already at its end: no seek back.
  File empty = open_rw("empty");
  calls = 0;
  // Position and end are both 0, so the third seek is skipped and two calls remain.
  EXPECT_EQ(empty.stream_len().unwrap(), 0u);
  EXPECT_EQ(calls, 2);

  // /proc/self/status refuses SEEK_END: that error is the answer.
  File status = File::open("/proc/self/status").unwrap();
  auto r = status.stream_len();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().os_code(), kelp::Option<std::int32_t>(EINVAL));
}

TEST_F(FileTest, SetLen) {
  File f = open_rw("trunc");
  ASSERT_TRUE(f.write_all(bytes("0123456789")).is_ok());
  ASSERT_TRUE(f.set_len(4).is_ok());
  EXPECT_EQ(f.metadata().unwrap().len(), 4u);
  // Growing works through the same call; the added range reads as zeros.
  ASSERT_TRUE(f.set_len(1 << 20).is_ok());
  EXPECT_EQ(f.metadata().unwrap().len(), 1u << 20);

  calls = 0;
  // Two interrupted attempts and the one that gets through make the 3 calls expected below.
  interruptions = 2;
  kelp::sys::testing::syscalls_mut().ftruncate64 = [](int fd, off64_t len) {
    ++calls;
    if (interruptions > 0) {
      --interruptions;
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().ftruncate64(fd, len);
  };
  ASSERT_TRUE(f.set_len(7).is_ok());
  EXPECT_EQ(calls, 3) << "EINTR is retried";
  EXPECT_EQ(f.metadata().unwrap().len(), 7u);

  calls = 0;
  // 1 << 63 is the smallest length that does not fit the signed 64-bit offset of ftruncate64, and
  // the other is the largest 64-bit value.
  for (std::uint64_t size : {std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
    auto r = f.set_len(size);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), kelp::io::ErrorKind::InvalidInput);
    EXPECT_EQ(disp(r.error()), "out of range integral type conversion attempted");
    EXPECT_EQ(dbg(r.error()), "Custom { kind: InvalidInput, error: TryFromIntError(()) }");
  }
  // The counting fake is still installed, so a call that slipped through would show here.
  EXPECT_EQ(calls, 0) << "refused before any system call";

  File read_only = File::open(path("trunc").c_str()).unwrap();
  // No interruptions are left, so the fake forwards, and the kernel answers EINVAL for a
  // descriptor not open for writing.
  auto r = read_only.set_len(0);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().os_code(), kelp::Option<std::int32_t>(EINVAL));
}

TEST_F(FileTest, SyncsAreRetriedOnEintr) {
  File f = open_rw("sync");
  ASSERT_TRUE(f.write_all(bytes("x")).is_ok());
  ASSERT_TRUE(f.sync_all().is_ok());
  ASSERT_TRUE(f.sync_data().is_ok());

  calls = 0;
  interruptions = 4;
  // One fake serves both entries. It forwards to fsync even for sync_data, which is enough because
  // only the number of attempts is checked.
  auto interrupt = [](int fd) {
    ++calls;
    if (interruptions > 0) {
      --interruptions;
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().fsync(fd);
  };
  kelp::sys::testing::syscalls_mut().fsync = interrupt;
  kelp::sys::testing::syscalls_mut().fdatasync = interrupt;
  interruptions = 2;
  ASSERT_TRUE(f.sync_all().is_ok());
  interruptions = 2;
  ASSERT_TRUE(f.sync_data().is_ok());
  // Each sync takes two interruptions and one success: 2 * (2 + 1) = 6.
  EXPECT_EQ(calls, 6);

  // This fake fails without end, so a loop that retried on errors other than EINTR would hang here
  // instead of returning EIO.
  kelp::sys::testing::syscalls_mut().fsync = [](int) {
    errno = EIO;
    return -1;
  };
  auto r = f.sync_all();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().os_code(), kelp::Option<std::int32_t>(EIO));
}

TEST_F(FileTest, SetPermissions) {
  File f = open_rw("perm");
  // fchmod ignores the umask, so the exact mode can be expected, which creating a file with that
  // mode would not promise.
  ASSERT_TRUE(f.set_permissions(kelp::fs::Permissions::from_mode(0640)).is_ok());
  struct stat st;
  ASSERT_EQ(::stat(path("perm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  kelp::fs::Permissions p = f.metadata().unwrap().permissions();
  EXPECT_FALSE(p.readonly());
  // Changes only the local value, by clearing the write bits: 0640 becomes 0440. The file follows
  // with set_permissions.
  p.set_readonly(true);
  ASSERT_TRUE(f.set_permissions(p).is_ok());
  ASSERT_EQ(::stat(path("perm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0440u);
  EXPECT_TRUE(f.metadata().unwrap().permissions().readonly());

  calls = 0;
  kelp::sys::testing::syscalls_mut().fchmod = [](int fd, mode_t mode) {
    if (++calls == 1) {
      errno = EINTR;
      return -1;
    }
    return kelp::sys::real_syscalls().fchmod(fd, mode);
  };
  // Changing the mode depends on owning the file, not on its write bits, so it works although the
  // file is read-only by now. The first attempt is interrupted and the second goes through.
  ASSERT_TRUE(f.set_permissions(kelp::fs::Permissions::from_mode(0600)).is_ok());
  EXPECT_EQ(calls, 2);
}

TEST_F(FileTest, SetTimesLeavesAbsentTimesAlone) {
  File f = open_rw("times");
  using kelp::time::Duration;
  using kelp::time::SystemTime;
  // Nanoseconds that are not round numbers would expose a conversion that drops to seconds or
  // microseconds.
  const SystemTime a = SystemTime::UNIX_EPOCH + Duration::new_(1'000'000'000, 123'456'789);
  const SystemTime m = SystemTime::UNIX_EPOCH + Duration::new_(1'100'000'000, 5);
  ASSERT_TRUE(f.set_times(kelp::fs::FileTimes().set_accessed(a).set_modified(m)).is_ok());
  kelp::fs::Metadata md = f.metadata().unwrap();
  EXPECT_TRUE(md.accessed().unwrap() == a);
  EXPECT_TRUE(md.modified().unwrap() == m);

  const SystemTime m2 = SystemTime::UNIX_EPOCH + Duration::new_(1'200'000'000, 0);
  ASSERT_TRUE(f.set_modified(m2).is_ok());
  md = f.metadata().unwrap();
  EXPECT_TRUE(md.accessed().unwrap() == a) << "an absent time is sent as UTIME_OMIT";
  EXPECT_TRUE(md.modified().unwrap() == m2);

  // What reaches the kernel for an absent time.
  static struct timespec sent[2];
  // Records and reports success without forwarding, so the file's times stay as they were. By the
  // rules of futimens, entry 0 is the access time and entry 1 the modification time.
  kelp::sys::testing::syscalls_mut().futimens = [](int, const struct timespec ts[2]) {
    sent[0] = ts[0];
    sent[1] = ts[1];
    return 0;
  };
  ASSERT_TRUE(f.set_times(kelp::fs::FileTimes().set_modified(m)).is_ok());
  EXPECT_EQ(sent[0].tv_sec, 0);
  EXPECT_EQ(sent[0].tv_nsec, UTIME_OMIT);
  EXPECT_EQ(sent[1].tv_sec, 1'100'000'000);
  EXPECT_EQ(sent[1].tv_nsec, 5);
}

TEST_F(FileTest, AdvisoryLocks) {
  make_file("lock", "");
  // Separate opens are separate open file descriptions: flock conflicts
  // between them.
  File a = OpenOptions().read(true).write(true).open(path("lock").c_str()).unwrap();
  File b = OpenOptions().read(true).write(true).open(path("lock").c_str()).unwrap();

  ASSERT_TRUE(a.lock().is_ok());
  // The exclusive lock held through a must turn away both kinds of request from b.
  for (bool shared : {false, true}) {
    auto r = shared ? b.try_lock_shared() : b.try_lock();
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(r.error().is_would_block());
    EXPECT_EQ(disp(r.error()), "lock acquisition failed because the operation would block");
    EXPECT_EQ(dbg(r.error()), "\"WouldBlock\"");
  }
  ASSERT_TRUE(a.unlock().is_ok());
  ASSERT_TRUE(b.try_lock().is_ok());
  ASSERT_TRUE(b.unlock().is_ok());

  ASSERT_TRUE(a.lock_shared().is_ok());
  ASSERT_TRUE(b.try_lock_shared().is_ok()) << "shared locks coexist";
  // Opened for reading only, since flock does not ask for write access. Its exclusive request
  // fails because a and b both hold shared locks.
  File c = OpenOptions().read(true).open(path("lock").c_str()).unwrap();
  EXPECT_TRUE(c.try_lock().is_err());

  // A clone shares the open file description, and with it the lock.
  File a2 = a.try_clone().unwrap();
  // Unlocking through the clone drops the lock taken through a, although a itself is still open.
  // If it did not, c could not get its exclusive lock once b has let go.
  ASSERT_TRUE(a2.unlock().is_ok());
  ASSERT_TRUE(b.unlock().is_ok());
  ASSERT_TRUE(c.try_lock().is_ok());

  // Any other failure is the Error case with the I/O error inside.
  kelp::sys::testing::syscalls_mut().flock = [](int, int) {
    errno = ENOLCK;
    return -1;
  };
  auto r = a.try_lock();
  ASSERT_TRUE(r.is_err());
  ASSERT_TRUE(r.error().is_error());
  // The outer error() is the lock failure, the inner one the I/O error it wraps. The blocking lock
  // below returns the I/O error directly.
  EXPECT_EQ(r.error().error().os_code(), kelp::Option<std::int32_t>(ENOLCK));
  EXPECT_EQ(disp(r.error()), "lock acquisition failed due to I/O error");
  EXPECT_EQ(dbg(r.error()), dbg(kelp::io::Error::from_errno(ENOLCK)));
  auto blocking = a.lock();
  ASSERT_TRUE(blocking.is_err());
  EXPECT_EQ(blocking.error().os_code(), kelp::Option<std::int32_t>(ENOLCK));
}

TEST_F(FileTest, TryCloneSharesThePositionOnAFreshDescriptor) {
  File f = open_rw("clone");
  ASSERT_TRUE(f.write_all(bytes("abcdef")).is_ok());
  File g = f.try_clone().unwrap();
  // Descriptors 0 to 2 are the standard streams; a clone must not land on one of them even if it
  // is free.
  EXPECT_GE(g.as_raw_fd(), 3);
  EXPECT_NE(g.as_raw_fd(), f.as_raw_fd());
  // The close-on-exec flag belongs to the descriptor and not to the open file, so a clone does not
  // inherit it and it has to be set when duplicating.
  EXPECT_EQ(::fcntl(g.as_raw_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ASSERT_TRUE(g.seek(SeekFrom::Start(2)).is_ok());
  EXPECT_EQ(f.stream_position().unwrap(), 2u);
}

TEST_F(FileTest, DescriptorsCloseOnDrop) {
  // The count includes the descriptor used to list the directory. That one is open in each count,
  // so only differences mean anything.
  const int before = fs_test::open_fd_count();
  {
    File f = open_rw("drop");
    File g = f.try_clone().unwrap();
    File moved = std::move(f);
    // Three File objects but two descriptors: the move hands f's over, and the emptied f must not
    // close it when the block ends.
    EXPECT_EQ(fs_test::open_fd_count(), before + 2);
  }
  EXPECT_EQ(fs_test::open_fd_count(), before);
}

TEST_F(FileTest, DescriptorConversions) {
  const int before = fs_test::open_fd_count();
  File f = open_rw("fd");
  ASSERT_TRUE(f.write_all(bytes("abc")).is_ok());
  const int raw = f.as_raw_fd();
  EXPECT_EQ(f.as_fd().as_raw_fd(), raw);

  // into_fd hands the descriptor over open; from_fd takes it back, with
  // its position.
  kelp::os::fd::OwnedFd owned = std::move(f).into_fd();
  EXPECT_EQ(owned.as_raw_fd(), raw);
  // Still one more than before: the conversion neither duplicated the descriptor nor closed it
  // when f gave it up.
  EXPECT_EQ(fs_test::open_fd_count(), before + 1);
  File g = File::from_fd(std::move(owned));
  EXPECT_EQ(g.as_raw_fd(), raw);
  EXPECT_EQ(g.stream_position().unwrap(), 3u);

  // into_raw_fd leaves closing to the caller.
  const int taken = std::move(g).into_raw_fd();
  EXPECT_EQ(taken, raw);
  EXPECT_EQ(fs_test::open_fd_count(), before + 1);
  // A result of 0 shows that the descriptor was still open here, so the File did not close it on
  // giving it up.
  EXPECT_EQ(::close(taken), 0);
  EXPECT_EQ(fs_test::open_fd_count(), before);
}

TEST_F(FileTest, DebugShowsDescriptorPathAndAccess) {
  const std::string p = path("dbg");
  File w = OpenOptions().write(true).create(true).open(p.c_str()).unwrap();
  const std::string fd = std::to_string(w.as_raw_fd());
  EXPECT_EQ(dbg(w), "File { fd: " + fd + ", path: \"" + p + "\", read: false, write: true }");
  // The wrapped inner object renders itself under the same name, with the same text.
  EXPECT_EQ(dbg(kelp::fs::detail::Inner::of(w)), dbg(w));
  EXPECT_EQ(fs_test::S(kelp::format("{:#?}", w)),
            "File {\n    fd: " + fd + ",\n    path: \"" + p + "\",\n    read: false,\n    write: true,\n}");

  File r = File::open(p.c_str()).unwrap();
  const std::string rfd = std::to_string(r.as_raw_fd());
  EXPECT_EQ(dbg(r), "File { fd: " + rfd + ", path: \"" + p + "\", read: true, write: false }");
  // Append without write still opens for writing, so the rendering must show write: true.
  File rw = OpenOptions().read(true).append(true).open(p.c_str()).unwrap();
  EXPECT_EQ(dbg(rw), "File { fd: " + std::to_string(rw.as_raw_fd()) + ", path: \"" + p + "\", read: true, write: true }");

  // What the kernel will not say is left out.
  kelp::sys::testing::syscalls_mut().readlink = [](const char*, char*, std::size_t) -> ssize_t {
    errno = ENOENT;
    return -1;
  };
  EXPECT_EQ(dbg(w), "File { fd: " + fd + ", read: false, write: true }");
  // Added on top of the failing readlink, so now the access fields drop out as well and only the
  // number remains.
  kelp::sys::testing::syscalls_mut().fcntl = [](int, int, long) {
    errno = EBADF;
    return -1;
  };
  EXPECT_EQ(dbg(w), "File { fd: " + fd + " }");
}

TEST_F(FileTest, DebugEscapesTheLinkTarget) {
  // A Linux file name may hold any byte except "/" and NUL; this one has a quote and a byte that
  // is invalid in UTF-8.
  const std::string p = path("quote\"d\xff");
  File w = OpenOptions().write(true).create(true).open(p.c_str()).unwrap();
  const std::string fd = std::to_string(w.as_raw_fd());
  // The quote comes out with a backslash before it and the invalid byte as \xFF, so the rendering
  // stays valid text with clear ends.
  EXPECT_EQ(dbg(w), "File { fd: " + fd + ", path: \"" + dir_ + "/quote\\\"d\\xFF\", read: false, write: true }");
}

}  // namespace
