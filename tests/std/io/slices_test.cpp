// The in-memory building blocks of the streams: scatter/gather slices and
// their advancing, the partly initialised buffer and its cursor, and the
// position logic of Cursor.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/io/borrowed_buf.hpp>
#include <kelp/io/cursor.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/string/string.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::io::BorrowedBuf;
using kelp::io::Cursor;
using kelp::io::IoSlice;
using kelp::io::IoSliceMut;

std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

// Slices over one backing array, each `lengths[i]` long.
struct SliceSet {
  explicit SliceSet(std::vector<std::size_t> lengths) {
    std::size_t total = 0;
    for (std::size_t n : lengths) total += n;
    // The extra byte keeps the array non-empty even when the lengths sum to 0, so `data()` always
    // points at a real element.
    bytes.resize(total + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
    std::size_t at = 0;
    // The slices hold pointers into `bytes`, so the array must have its final size before this
    // loop. A later resize could move it and leave them dangling.
    for (std::size_t n : lengths) {
      slices.emplace_back(std::span<const std::uint8_t>(bytes.data() + at, n));
      muts.emplace_back(std::span<std::uint8_t>(bytes.data() + at, n));
      at += n;
    }
  }
  std::vector<std::uint8_t> bytes;
  std::vector<IoSlice> slices;
  std::vector<IoSliceMut> muts;
};

TEST(IoSlice, AdvanceSlicesConsumesFromTheFront) {
  struct Case {
    std::vector<std::size_t> lengths;
    std::size_t n;
    std::vector<std::size_t> left;  // lengths after advancing
    // Not looked at when `left` is empty; those rows just carry 0.
    std::size_t first_offset;       // offset of the first remaining byte in the backing array
  };
  // In the first row, 5 uses up the slice of 3 and takes 2 more from the slice of 4. One slice of
  // 2 remains, and it starts at byte 5 of the array.
  const Case cases[] = {
      {{3, 4}, 5, {2}, 5},
      {{3, 4}, 7, {}, 0},
      {{3, 4}, 3, {4}, 3},          // an exactly consumed slice goes
      {{0, 0, 3}, 0, {3}, 0},       // advancing by 0 drops leading empty slices
      {{3, 0, 0, 4}, 3, {4}, 3},    // and the empty ones after a consumed slice
      {{3, 4}, 0, {3, 4}, 0},
      {{}, 0, {}, 0},
      {{0, 0}, 0, {}, 0},
      {{5}, 1, {4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n=" << c.n << " slices=" << c.lengths.size());
    SliceSet set(c.lengths);
    std::span<IoSlice> s(set.slices);
    // The call shrinks the span it is given as well as the slice at its front, so `s` afterwards
    // describes only what remains. `set.slices` keeps its full element count.
    IoSlice::advance_slices(s, c.n);
    std::span<IoSliceMut> m(set.muts);
    IoSliceMut::advance_slices(m, c.n);
    // These are fatal checks because the loop below indexes both spans up to `left.size()`.
    ASSERT_EQ(s.size(), c.left.size());
    ASSERT_EQ(m.size(), c.left.size());
    for (std::size_t i = 0; i < c.left.size(); ++i) {
      EXPECT_EQ(s[i].len(), c.left[i]);
      EXPECT_EQ(m[i].len(), c.left[i]);
    }
    if (!c.left.empty()) {
      EXPECT_EQ(s[0].data(), set.bytes.data() + c.first_offset);
      EXPECT_EQ(m[0].data(), set.bytes.data() + c.first_offset);
      // The array is advanced in place: the remaining slices are the tail.
      EXPECT_EQ(s.data() + s.size(), set.slices.data() + set.slices.size());
    }
  }
}

TEST(IoSlice, AdvancingPastTheEndPanics) {
  // The two slices hold 7 bytes, so 8 is one too many.
  SliceSet seven({3, 4});
  std::span<IoSlice> s(seven.slices);
  KELP_EXPECT_PANIC(IoSlice::advance_slices(s, 8), "advancing io slices beyond their length");
  // With no slices at all, 0 is accepted (see the table above) but 1 already panics.
  SliceSet none({});
  std::span<IoSliceMut> m(none.muts);
  KELP_EXPECT_PANIC(IoSliceMut::advance_slices(m, 1), "advancing io slices beyond their length");
  std::uint8_t b[3] = {};
  IoSlice one(b);
  // Advancing a single slice has its own message, and both slice types share it.
  KELP_EXPECT_PANIC(one.advance(4), "advancing IoSlice beyond its length");
  IoSliceMut one_mut(b);
  KELP_EXPECT_PANIC(one_mut.advance(4), "advancing IoSlice beyond its length");
}

TEST(IoSlice, AdvanceAndIntoSlice) {
  std::uint8_t b[5] = {1, 2, 3, 4, 5};
  IoSliceMut m(b);
  m.advance(2);
  // The span taken out of the rvalue still views `b`, without the 2 bytes skipped: 5 - 2 = 3
  // remain.
  std::span<std::uint8_t> rest = std::move(m).into_slice();
  EXPECT_EQ(rest.data(), b + 2);
  EXPECT_EQ(rest.size(), 3u);
  IoSlice s(b);
  // Advancing by exactly the whole length is allowed and leaves an empty slice.
  s.advance(5);
  EXPECT_TRUE(s.is_empty());
}

TEST(IoSlice, DebugIsAListOfBytes) {
  std::uint8_t b[3] = {1, 0, 255};
  IoSlice s(b);
  IoSliceMut m(b);
  EXPECT_EQ(str(kelp::format("{:?}", s)), "[1, 0, 255]");
  EXPECT_EQ(str(kelp::format("{:?}", m)), "[1, 0, 255]");
  // The hex flag applies to each element, without a prefix.
  EXPECT_EQ(str(kelp::format("{:x?}", s)), "[1, 0, ff]");
  EXPECT_EQ(str(kelp::format("{:#?}", s)), "[\n    1,\n    0,\n    255,\n]");
  EXPECT_EQ(str(kelp::format("{:?}", IoSlice())), "[]");
}

TEST(BorrowedBuf, CursorKeepsFilledWithinInitWithinCapacity) {
  std::uint8_t storage[16];
  // A non-zero fill makes it visible below which bytes `ensure_init` sets to zero and which it
  // leaves.
  std::fill(std::begin(storage), std::end(storage), 0xEE);
  // `from_uninit` counts nothing as initialised, whatever the storage holds, so `init_len()`
  // starts at 0.
  BorrowedBuf buf = BorrowedBuf::from_uninit(storage, sizeof storage);
  EXPECT_EQ(buf.capacity(), 16u);
  EXPECT_EQ(buf.len(), 0u);
  EXPECT_EQ(buf.init_len(), 0u);

  kelp::io::BorrowedCursor c = buf.unfilled();
  EXPECT_EQ(c.capacity(), 16u);
  EXPECT_TRUE(c.init_mut().empty());
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  c.append(abc);
  EXPECT_EQ(buf.len(), 3u);
  EXPECT_EQ(buf.init_len(), 3u);
  EXPECT_EQ(c.written(), 3u);

  // A reader that initialised more than it filled.
  c.set_init(5);
  EXPECT_EQ(buf.init_len(), 8u);
  EXPECT_EQ(c.init_mut().size(), 5u);
  // Filled goes from 3 to 5, still inside the 8 initialised bytes, so `init_len()` has no reason
  // to move.
  c.advance(2);
  EXPECT_EQ(buf.len(), 5u);
  EXPECT_EQ(buf.init_len(), 8u);  // init never goes down

  // A reborrowed cursor counts `written()` from its own start but moves the same buffer. The 11
  // bytes advanced through `r` therefore show up in `c` as 5 + 11 = 16.
  kelp::io::BorrowedCursor r = c.reborrow();
  EXPECT_EQ(r.written(), 0u);
  r.ensure_init();
  EXPECT_EQ(buf.init_len(), 16u);
  for (std::size_t i = 8; i < 16; ++i) EXPECT_EQ(storage[i], 0) << i;
  EXPECT_EQ(storage[7], 0xEE);  // already initialised bytes are left alone
  // 11 is all that is left: capacity 16 less 5 filled. The advance is valid because `ensure_init`
  // has just initialised everything up to the end.
  r.advance(11);
  EXPECT_EQ(r.capacity(), 0u);
  EXPECT_EQ(c.written(), 16u);
  EXPECT_EQ(buf.filled().size(), 16u);
  EXPECT_EQ(buf.filled()[0], 'a');

  // Clearing resets only the filled length. The bytes stay initialised, so a later reader need not
  // initialise them again.
  buf.clear();
  EXPECT_EQ(buf.len(), 0u);
  EXPECT_EQ(buf.init_len(), 16u);
  // Built from the array itself, the buffer takes all 16 bytes as initialised, unlike
  // `from_uninit`.
  BorrowedBuf full(storage);
  EXPECT_EQ(full.init_len(), 16u);
}

TEST(BorrowedBuf, Debug) {
  std::uint8_t storage[16];
  BorrowedBuf buf = BorrowedBuf::from_uninit(storage, sizeof storage);
  kelp::io::BorrowedCursor c = buf.unfilled();
  // `set_init` returns the cursor, so the calls chain. The order matters: 8 is counted from
  // position 0, before the advance by 3.
  c.set_init(8).advance(3);
  EXPECT_EQ(str(kelp::format("{:?}", buf)), "BorrowedBuf { init: 8, filled: 3, capacity: 16 }");
  EXPECT_EQ(str(kelp::format("{:#?}", buf)), "BorrowedBuf {\n    init: 8,\n    filled: 3,\n    capacity: 16,\n}");
}

TEST(BorrowedBuf, CursorCannotPassItsCapacity) {
  std::uint8_t storage[4];
  BorrowedBuf buf(storage);
  kelp::io::BorrowedCursor c = buf.unfilled();
  KELP_EXPECT_PANIC(c.advance(5), "advancing a buffer cursor by 5 past its capacity 4");
  const std::uint8_t five[5] = {};
  // `append` makes the same bounds check and reports it with the same message as `advance`.
  KELP_EXPECT_PANIC(c.append(five), "advancing a buffer cursor by 5 past its capacity 4");
  // Neither moved the cursor.
  EXPECT_EQ(buf.len(), 0u);
}

TEST(Cursor, WriteCopiesWhatFitsAtThePosition) {
  struct Case {
    std::size_t len;
    std::uint64_t pos;
    const char* input;
    std::size_t copied;
    const char* after;  // the slice's bytes afterwards ('.' = untouched)
  };
  // The count is the smaller of the input size and the room after the position. With length 4 and
  // position 3, "xy" has room for 1 byte; at position 4 or 9 there is no room and the result is 0.
  const Case cases[] = {
      {4, 0, "hello", 4, "hell"}, {4, 1, "xy", 2, ".xy."},    {4, 3, "xy", 1, "...x"},
      {4, 4, "xy", 0, "...."},    {4, 9, "xy", 0, "...."},    {0, 0, "xy", 0, ""},
      {4, 0, "", 0, "...."},      {6, 2, "abcd", 4, "..abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "len=" << c.len << " pos=" << c.pos << " input=" << c.input);
    std::vector<std::uint8_t> backing(c.len, '.');
    Cursor<std::span<std::uint8_t>> cur{std::span<std::uint8_t>(backing)};
    cur.set_position(c.pos);
    std::string_view in(c.input);
    std::size_t n = cur.write_some(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()));
    EXPECT_EQ(n, c.copied);
    // A position past the end is not pulled back: in the row with position 9 it is still 9 after
    // the write.
    EXPECT_EQ(cur.position(), c.pos + c.copied);
    EXPECT_EQ(std::string(backing.begin(), backing.end()), c.after);
  }
}

TEST(Cursor, ReadAdvancesUntilTheEnd) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  Cursor cur{std::span<const std::uint8_t>(data)};
  std::uint8_t out[3] = {};
  EXPECT_EQ(cur.read_some(out), 3u);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(cur.remaining_slice().size(), 2u);
  // Only 2 of the 5 bytes are left for a buffer of 3, so the read is short rather than an error.
  EXPECT_EQ(cur.read_some(out), 2u);
  EXPECT_EQ(out[0], 4);
  EXPECT_TRUE(cur.is_empty());
  EXPECT_EQ(cur.read_some(out), 0u);
  // A position far beyond the data is accepted and kept. Reads then give 0 bytes and the remaining
  // slice is empty, not out of range.
  cur.set_position(100);
  EXPECT_EQ(cur.read_some(out), 0u);
  EXPECT_EQ(cur.remaining_slice().size(), 0u);
  EXPECT_EQ(cur.position(), 100u);
}

}  // namespace
