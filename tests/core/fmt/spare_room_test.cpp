// Sinks that expose their block as spare room against sinks seen only
// through write_str, and the inline digit paths against std::to_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/num/fmt_int.hpp>

#include "support/soak.hpp"

namespace {

using kelp::Str;
using kelp::fmt::Result;
using namespace kelp::literals;

// Records every call, as any sink that exposes no room sees them.
class Recorder final : public kelp::fmt::Write {
 public:
  Result write_str(Str s) override {
    calls.emplace_back(s.data(), s.len());
    return Result::ok();
  }
  // The prefix keeps a character apart from a string of the same text, so a test can tell which
  // call was made.
  Result write_char(char32_t c) override {
    char buf[4];
    calls.emplace_back("char:" + std::string(buf, kelp::fmt::encode_utf8(c, buf)));
    return Result::ok();
  }
  std::string joined() const {
    std::string out;
    // Drops the five bytes of the prefix again. A write_str piece that itself began with "char:"
    // would lose them too, so the tested texts must not start that way.
    for (const auto& c : calls) out += c.rfind("char:", 0) == 0 ? c.substr(5) : c;
    return out;
  }
  std::vector<std::string> calls;
};

// A block of `room` bytes exposed as spare room; write_str (for what does not
// fit) moves the block's text out first, so the order of the two kinds of
// write shows in the result.
class RoomSink final : public kelp::fmt::Write {
 public:
  // room is at most 64, the size of block_, since writers go by cap_. All members are built by the
  // time the body hands out the address of room_.
  explicit RoomSink(std::size_t room) : cap_(room) { expose_room(&room_); }
  // room_ points at this object's own members; a copy would still lead writers into the first
  // object's block.
  RoomSink(const RoomSink&) = delete;
  RoomSink& operator=(const RoomSink&) = delete;

  Result write_str(Str s) override {
    ++write_calls;
    // What is in the block came earlier, so it goes out before s; resetting the length then frees
    // the whole block for later writes.
    out_.append(reinterpret_cast<const char*>(block_), len_);
    len_ = 0;
    out_.append(s.data(), s.len());
    return Result::ok();
  }
  std::string text() const { return out_ + std::string(reinterpret_cast<const char*>(block_), len_); }
  int write_calls = 0;

 private:
  std::uint8_t block_[64] = {};
  std::uint8_t* data_ = block_;
  std::size_t cap_;
  std::size_t len_ = 0;
  // Writers fill the block and move len_ through these pointers without a call to the sink, which
  // is why write_calls can stay 0.
  kelp::fmt::SpareRoom room_{&data_, &cap_, &len_};
  std::string out_;
};

TEST(SpareRoom, SinkWithoutRoomSeesEveryPiece) {
  Recorder r;
  std::uint32_t line = 42, size = 512, flags = 0x1f;
  std::uint64_t id = 7;
  ASSERT_TRUE(kelp::format_to(r, "{}:{} {:<5} id={} size={:>6} flags={:#x} {}\n", Str("a.cpp"), line, Str("INFO"), id,
                              size, flags, Str("ok"))
                  .is_ok());
  // Padding and literal text stay separate calls: "INFO" in width 5 gives one space, then comes "
  // id=". 512 in width 6 gets its three spaces first, and the 0x prefix comes apart from its
  // digits.
  const std::vector<std::string> want = {"a.cpp", ":",    "42",     " ",   "INFO", " ",    " id=", "7",
                                         " size=", "   ", "512",    " flags=", "0x", "1f",  " ",    "ok",
                                         "\n"};
  EXPECT_EQ(r.calls, want);

  Recorder one;
  ASSERT_TRUE(kelp::format_to(one, "{}", std::int64_t{-12}).is_ok());
  EXPECT_EQ(one.calls, std::vector<std::string>{"-12"});
  Recorder pad;
  ASSERT_TRUE(kelp::format_to(pad, "{:*^7}|{}", Str("ab"), 'x').is_ok());
  // Width 7 less two characters leaves five fills, and centring puts the odd one on the right.
  EXPECT_EQ(pad.calls, (std::vector<std::string>{"**", "ab", "***", "|", "char:x"}));
}

// Every room size from none to more than the whole text, against the
// sink without room; the text is the same, and write_str runs only for
// pieces that do not fit.
TEST(SpareRoom, SameTextAsWithoutRoom) {
  std::uint32_t line = 1187, size = 65536, flags = 0x80000000u;
  std::uint64_t id = 9876543210ull;
  std::int64_t neg = -42;
  // wide has five characters in six bytes, so its width in columns differs from the room it takes.
  kelp::Str level = "WARN", msg = "queue full, retrying", wide = "h\xC3\xA9llo";
  struct Case {
    const char* name;
    std::function<Result(kelp::fmt::Write&)> render;
  };
  const Case cases[] = {
      {"log line",
       [&](kelp::fmt::Write& w) {
         return kelp::format_to(w, "{}:{} {:<5} id={} size={:>6} flags={:#x} {}\n", Str("pool.cpp"), line, level, id,
                                size, flags, msg);
       }},
      {"static form",
       [&](kelp::fmt::Write& w) { return kelp::format_to(w, "[{:>8}] {:08} {:+} {:x?}"_f, level, neg, id, size); }},
      {"single", [&](kelp::fmt::Write& w) { return kelp::format_to(w, "{}", neg); }},
      {"single unsigned", [&](kelp::fmt::Write& w) { return kelp::format_to(w, "{}", id); }},
      {"padding", [&](kelp::fmt::Write& w) { return kelp::format_to(w, "{:\xC3\xA9^9}|{:.2}|{:-<40}|", wide, wide, 'x'); }},
      {"radix", [&](kelp::fmt::Write& w) { return kelp::format_to(w, "{:#b} {:o} {:X} {:e} {:?}", size, size, id, id, msg); }},
      {"plain", [&](kelp::fmt::Write& w) { return kelp::format_to(w, "no placeholders at all"); }},
  };
  for (const Case& c : cases) {
    Recorder plain;
    ASSERT_TRUE(c.render(plain).is_ok()) << c.name;
    const std::string want = plain.joined();
    // 64 is the whole block. Smaller rooms make the text run out of space at one byte after
    // another; the log line, at 84 bytes, does not fit even in the largest.
    for (std::size_t room = 0; room <= 64; ++room) {
      RoomSink sink(room);
      ASSERT_TRUE(c.render(sink).is_ok()) << c.name;
      EXPECT_EQ(sink.text(), want) << c.name << ", room " << room;
      // A short text should go into the block almost without calls; the static form, for one, is
      // 37 bytes.
      if (room == 64 && want.size() <= 40) {
        EXPECT_LE(sink.write_calls, 2) << c.name;
      }
    }
  }
}

template <class T>
std::string to_chars_text(T v, int base = 10) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, r.ptr);
}

template <class T>
class SingleInteger : public ::testing::Test {};
using Types = ::testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                               std::int64_t, std::uint64_t, long long, unsigned long long>;
// Where std::int64_t is long, long long is a separate type and may take another overload, so both
// are listed.
TYPED_TEST_SUITE(SingleInteger, Types);

// Values of every digit count and sign, the limits and their neighbours.
template <class T>
std::vector<T> generated_values(std::size_t n) {
  // A fixed seed gives the same values in each run, so a failure can be repeated.
  std::mt19937_64 rng(0x6b656c70);
  std::vector<T> v;
  // Negative values wrap for an unsigned T: -1 becomes 255 as std::uint8_t.
  for (long long x : {0LL, 1LL, 9LL, 10LL, 99LL, 100LL, -1LL, -9LL, -10LL}) v.push_back(static_cast<T>(x));
  v.push_back(std::numeric_limits<T>::min());
  v.push_back(std::numeric_limits<T>::max());
  v.push_back(static_cast<T>(std::numeric_limits<T>::min() + 1));
  for (std::size_t i = 0; i < n; ++i) {
    // A random bit width, so short values are as common as long ones.
    const unsigned bits = 1 + static_cast<unsigned>(rng() % (8 * sizeof(T)));
    std::uint64_t x = rng();
    // A shift by 64 would be undefined, so the full width keeps x as it is. With bits 3 the mask
    // is 7; when bits equals the width of a signed T, the top bit can make the value negative.
    if (bits < 64) x &= (std::uint64_t{1} << bits) - 1;
    v.push_back(static_cast<T>(x));
  }
  return v;
}

TYPED_TEST(SingleInteger, DecimalMatchesToChars) {
  using T = TypeParam;
  for (T v : generated_values<T>(kelp_test::iterations(2000, 2'000'000))) {
    const std::string want = to_chars_text(v);
    char text[24];
    const std::size_t n = kelp::num::detail::write_dec_text(v, text);
    ASSERT_EQ(std::string(text, n), want);
    char into[40];
    ASSERT_EQ(kelp::num::format_into(v, into).as_string_view(), want);
    RoomSink room(64);
    ASSERT_TRUE(kelp::format_to(room, "{}", v).is_ok());
    ASSERT_EQ(room.text(), want);
    // Zero calls proves that the digits were written straight into the block.
    ASSERT_EQ(room.write_calls, 0);
    RoomSink tight(20);  // less than the 21 bytes the inline path asks for
    ASSERT_TRUE(kelp::format_to(tight, "{}"_f, v).is_ok());
    ASSERT_EQ(tight.text(), want);
    Recorder r;
    // Debug of an integer is the same text as Display here, and the sign is not a piece of its
    // own.
    ASSERT_TRUE(kelp::format_to(r, "{:?}", v).is_ok());
    ASSERT_EQ(r.calls, std::vector<std::string>{want});
  }
}

TYPED_TEST(SingleInteger, HexadecimalMatchesToChars) {
  using T = TypeParam;
  using U = std::make_unsigned_t<T>;
  for (T v : generated_values<T>(kelp_test::iterations(2000, 2'000'000))) {
    // Hexadecimal shows the two's complement bits: -1 as std::int8_t is ff, while std::to_chars on
    // the signed value would give -1.
    const std::string lower = to_chars_text(static_cast<U>(v), 16);
    std::string upper = lower;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Recorder r;
    ASSERT_TRUE(kelp::format_to(r, "{:x}|{:X}|{:#x}|{:x?}", v, v, v, v).is_ok());
    ASSERT_EQ(r.joined(), lower + "|" + upper + "|0x" + lower + "|" + lower);
    // A template of one placeholder: in place, through write_str, and with
    // too little room for the sixteen digits the inline path writes.
    RoomSink room(64);
    ASSERT_TRUE(kelp::format_to(room, "{:x}", v).is_ok());
    ASSERT_TRUE(kelp::format_to(room, "{:X}"_f, v).is_ok());
    ASSERT_EQ(room.text(), lower + upper);
    ASSERT_EQ(room.write_calls, 0);
    RoomSink tight(15);
    ASSERT_TRUE(kelp::format_to(tight, "{:x}", v).is_ok());
    ASSERT_EQ(tight.text(), lower);
    Recorder single;
    ASSERT_TRUE(kelp::format_to(single, "{:X}", v).is_ok());
    ASSERT_EQ(single.calls, std::vector<std::string>{upper});
  }
}

TEST(SingleInteger, Hexadecimal128MatchesReference) {
  std::mt19937_64 rng(0x6b656c70 + 1);
  for (std::uint64_t i = 0; i < kelp_test::iterations(2000, 2'000'000); ++i) {
    const unsigned bits = 1 + static_cast<unsigned>(rng() % 128);
    unsigned __int128 v = (static_cast<unsigned __int128>(rng()) << 64) | rng();
    if (bits < 128) v &= (static_cast<unsigned __int128>(1) << bits) - 1;
    std::string want;
    unsigned __int128 x = v;
    // Takes the lowest four bits each round and puts the digit in front; running at least once
    // makes zero come out as 0.
    do {
      want.insert(want.begin(), "0123456789abcdef"[static_cast<unsigned>(x & 15)]);
      x >>= 4;
    } while (x != 0);
    Recorder r;
    ASSERT_TRUE(kelp::format_to(r, "{:x}", v).is_ok());
    ASSERT_EQ(r.joined(), want);
    Recorder s;
    // The signed type prints the same bits, with no minus sign even when the top bit is set.
    ASSERT_TRUE(kelp::format_to(s, "{:x}", static_cast<__int128>(v)).is_ok());
    ASSERT_EQ(s.joined(), want);
  }
}

}  // namespace
