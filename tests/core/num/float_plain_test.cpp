// The floats' one-placeholder fast path (`{}`, `{:?}`, `{:e}`, `{:E}`
// written straight into a sink's exposed room, or through one write when
// the room is short) against the padded path (`{:1}` and the like: width 1
// never pads, but goes through the formatted parts), on generated values
// and for sinks with no room and with room sizes around the text's length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/fmt/float.hpp>

#include "support/soak.hpp"

namespace {

struct StdSink final : kelp::fmt::Write {
  std::string out;
  kelp::fmt::Result write_str(kelp::Str s) override {
    out.append(s.data(), s.len());
    return {};
  }
};

// A block that exposes `room` free bytes after a two-byte prefix; write_str
// appends past them (and counts its calls), so the text is block[0, len).
class RoomSink final : public kelp::fmt::Write {
 public:
  explicit RoomSink(std::size_t room) : block_(2 + room + 512, 0xee), cap_(2 + room) {
    block_[0] = 'a';
    block_[1] = 'b';
    data_ = block_.data();
    expose_room(&room_);
  }
  RoomSink(const RoomSink&) = delete;
  RoomSink& operator=(const RoomSink&) = delete;

  kelp::fmt::Result write_str(kelp::Str s) override {
    ++writes;
    std::memcpy(block_.data() + len_, s.data(), s.len());
    len_ += s.len();
    if (cap_ < len_) cap_ = len_;
    return {};
  }
  std::string text() const { return std::string(reinterpret_cast<const char*>(block_.data()) + 2, len_ - 2); }
  // The bytes past the text and the room are untouched.
  bool tail_untouched(std::size_t room) const {
    for (std::size_t i = 2 + room > len_ ? 2 + room : len_; i < block_.size(); ++i)
      if (block_[i] != 0xee) return false;
    return true;
  }
  int writes = 0;

 private:
  std::vector<std::uint8_t> block_;
  std::uint8_t* data_;
  std::size_t cap_;
  std::size_t len_ = 2;
  kelp::fmt::SpareRoom room_{&data_, &cap_, &len_};
};

template <class T>
std::string padded(int form, T v) {
  StdSink s;
  kelp::fmt::Result r = kelp::fmt::Result::ok();
  switch (form) {
    case 0: r = kelp::format_to(s, "{:1}", v); break;
    case 1: r = kelp::format_to(s, "{:1?}", v); break;
    case 2: r = kelp::format_to(s, "{:1e}", v); break;
    default: r = kelp::format_to(s, "{:1E}", v); break;
  }
  EXPECT_TRUE(r.is_ok());
  return s.out;
}

template <class S, class T>
kelp::fmt::Result plain(S& s, int form, T v) {
  switch (form) {
    case 0: return kelp::format_to(s, "{}", v);
    case 1: return kelp::format_to(s, "{:?}", v);
    case 2: return kelp::format_to(s, "{:e}", v);
    default: return kelp::format_to(s, "{:E}", v);
  }
}

const char* const FORMS[] = {"{}", "{:?}", "{:e}", "{:E}"};

// Every form of `v`: the text the padded path writes, and the fast path's
// text for a sink without room, and for rooms of 0, around the length, and
// around the thresholds of the writers (32, and 36 + the point's place).
template <class T>
void check_value(T v, std::size_t& failures) {
  for (int form = 0; form < 4; ++form) {
    const std::string want = padded(form, v);
    {
      StdSink s;
      EXPECT_TRUE(plain(s, form, v).is_ok());
      if (s.out != want && failures++ < 20)
        ADD_FAILURE() << FORMS[form] << " without room: " << s.out << " != " << want;
    }
    const std::size_t n = want.size();
    const std::size_t rooms[] = {0, 1, n - 1, n, n + 1, n + 8, 24, 31, 32, 33, 40, 52, 53, 64, n + 35, n + 36, n + 37, 400};
    for (std::size_t room : rooms) {
      RoomSink s(room);
      EXPECT_TRUE(plain(s, form, v).is_ok());
      if ((s.text() != want || !s.tail_untouched(room) || s.writes > 1) && failures++ < 20)
        ADD_FAILURE() << FORMS[form] << " with room " << room << ": " << s.text() << " != " << want
                      << " (writes " << s.writes << ")";
    }
  }
}

template <class T, class U>
T from_bits(U b) {
  T v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

TEST(FloatPlain, RandomBitsF64) {
  std::mt19937_64 rng(0x706c61696e);
  std::size_t failures = 0;
  const std::uint64_t count = kelp_test::iterations(3000, 300000);
  for (std::uint64_t i = 0; i < count; ++i) check_value(from_bits<double>(rng()), failures);
  EXPECT_EQ(failures, 0u);
}

TEST(FloatPlain, RandomBitsF32) {
  std::mt19937_64 rng(0x706c61696f);
  std::size_t failures = 0;
  const std::uint64_t count = kelp_test::iterations(3000, 300000);
  for (std::uint64_t i = 0; i < count; ++i)
    check_value(from_bits<float>(static_cast<std::uint32_t>(rng())), failures);
  EXPECT_EQ(failures, 0u);
}

#if KELP_HAS_FLOAT16
TEST(FloatPlain, EveryF16) {
  std::size_t failures = 0;
  for (std::uint32_t b = 0; b < 0x10000; b += 7) check_value(from_bits<_Float16>(static_cast<std::uint16_t>(b)), failures);
  EXPECT_EQ(failures, 0u);
}
#endif

// Moderate magnitudes, where Display and Debug take the decimal forms
// (point inside the digits, before them, or zeros after them), short
// integers, few digits, and the special values.
TEST(FloatPlain, DecimalForms) {
  std::mt19937_64 rng(0x706c61697);
  std::uniform_real_distribution<double> e(-8, 22);
  std::size_t failures = 0;
  const std::uint64_t count = kelp_test::iterations(2000, 200000);
  for (std::uint64_t i = 0; i < count; ++i) {
    const double v = std::pow(10.0, e(rng));
    check_value(v, failures);
    check_value(-v, failures);
    check_value(static_cast<float>(v), failures);
    check_value(std::round(v), failures);
    check_value(std::round(v * 1000) / 1000, failures);
    check_value(static_cast<double>(rng() % 100000) * std::pow(10.0, static_cast<int>(rng() % 40) - 20), failures);
  }
  const double specials[] = {0.0,     -0.0,   1.0,     -1.0,     0.1,     1e-4,  9.999999999999999e-5,
                             1e16,    1e15,   1e17,    1e21,     1e22,    1e23,  5e-324,
                             1.7976931348623157e308, 2.2250738585072014e-308, 123456789012345680.0,
                             0.3,     100.0,  1e100,   1.5e-7,   INFINITY, -INFINITY, NAN};
  for (double v : specials) {
    check_value(v, failures);
    check_value(static_cast<float>(v), failures);
  }
  EXPECT_EQ(failures, 0u);
}

}  // namespace
