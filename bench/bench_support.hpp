// Shared pieces of the benchmark programs: a fixed-buffer sink, the loop over
// a table of inputs and the generated inputs. Every input is built from a
// fixed seed, so two runs (and ours and the peer within a run) see the same
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <kelp/fmt/write.hpp>
#include <kelp/num/int_traits.hpp>

namespace kelp_bench {

// Renders into a buffer of Size bytes on the stack; fails when the text does not
// fit, as a bounded sink should. With ExposeRoom it exposes its buffer as
// spare room, as a user's buffer sink does to let the formatter copy into it
// inline, and write_str then only sees what does not fit; without, the
// formatter reaches it only through write_str.
template <std::size_t Size, bool ExposeRoom>
class BasicBufSink final : public kelp::fmt::Write {
 public:
  BasicBufSink() noexcept {
    if constexpr (ExposeRoom) expose_room(&room_);
  }
  BasicBufSink(const BasicBufSink&) = delete;
  BasicBufSink& operator=(const BasicBufSink&) = delete;

  kelp::fmt::Result write_str(kelp::Str s) override {
    if (s.len() > sizeof buf_ - len_) return kelp::fmt::Error{};
    std::memcpy(buf_ + len_, s.data(), s.len());
    len_ += s.len();
    return kelp::fmt::Result::ok();
  }
  void clear() noexcept { len_ = 0; }
  const char* data() const noexcept { return buf_; }
  std::size_t len() const noexcept { return len_; }

 private:
  char buf_[Size];
  std::size_t len_ = 0;
  std::uint8_t* data_ = reinterpret_cast<std::uint8_t*>(buf_);
  std::size_t cap_ = sizeof buf_;
  kelp::fmt::SpareRoom room_{&data_, &cap_, &len_};
};
using BufSink = BasicBufSink<256, true>;
using VirtualBufSink = BasicBufSink<256, false>;

// Runs `convert(value)` over every input once per iteration; `convert`
// returns something that depends on the text written (its length or end), so
// nothing is dropped, and memory is clobbered after each value, equally for
// every implementation.
template <class Values, class Convert>
void each_value(benchmark::State& state, const Values& values, Convert convert) {
  for (auto _ : state) {
    for (const auto& v : values) {
      auto r = convert(v);
      benchmark::DoNotOptimize(r);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(values)));
}

// Runs `body` on one input per iteration, taking the inputs in turn (their
// count a power of two), then lets nothing the body wrote be optimised away.
template <class Inputs, class Body>
void each_input(benchmark::State& state, const Inputs& inputs, Body body) {
  const std::size_t mask = std::size(inputs) - 1;
  std::size_t i = 0;
  for (auto _ : state) {
    body(inputs[i++ & mask]);
    benchmark::ClobberMemory();
  }
}

inline constexpr std::size_t INPUTS = 1024;
inline constexpr std::uint64_t SEED = 0x6b656c70;  // "kelp"

// A value of exactly `digits` decimal digits (1 to 20), uniform within them.
inline std::uint64_t u64_with_digits(std::mt19937_64& rng, int digits) {
  if (digits == 1) return rng() % 10;
  std::uint64_t lo = 1;
  for (int i = 1; i < digits; ++i) lo *= 10;
  std::uint64_t span = digits == 20 ? ~std::uint64_t{0} - lo : lo * 9;
  return lo + rng() % span;
}

// Values whose digit counts are uniform over 1 to 20.
inline std::vector<std::uint64_t> u64_inputs() {
  std::mt19937_64 rng(SEED);
  std::vector<std::uint64_t> v(INPUTS);
  for (auto& x : v) x = u64_with_digits(rng, 1 + static_cast<int>(rng() % 20));
  return v;
}

// Values of the size counters, lengths and sizes have: digit counts uniform
// over 1 to 7.
inline std::vector<std::uint64_t> u64_small_inputs() {
  std::mt19937_64 rng(SEED + 4);
  std::vector<std::uint64_t> v(INPUTS);
  for (auto& x : v) x = u64_with_digits(rng, 1 + static_cast<int>(rng() % 7));
  return v;
}

// Magnitudes with digit counts uniform over 1 to 7, half of them negative.
inline std::vector<std::int64_t> i64_small_inputs() {
  std::mt19937_64 rng(SEED + 5);
  std::vector<std::int64_t> v(INPUTS);
  for (auto& x : v) {
    auto m = static_cast<std::int64_t>(u64_with_digits(rng, 1 + static_cast<int>(rng() % 7)));
    x = rng() & 1 ? -m : m;
  }
  return v;
}

// Magnitudes with digit counts uniform over 1 to 19, half of them negative.
inline std::vector<std::int64_t> i64_inputs() {
  std::mt19937_64 rng(SEED + 1);
  std::vector<std::int64_t> v(INPUTS);
  for (auto& x : v) {
    auto m = static_cast<std::int64_t>(u64_with_digits(rng, 1 + static_cast<int>(rng() % 19)));
    x = rng() & 1 ? -m : m;
  }
  return v;
}

// Values whose digit counts are uniform over 1 to 39: a high part of the
// wanted length scaled by powers of ten, plus a random low part.
inline std::vector<kelp::num::u128> u128_inputs() {
  std::mt19937_64 rng(SEED + 2);
  std::vector<kelp::num::u128> v(INPUTS);
  for (auto& x : v) {
    int digits = 1 + static_cast<int>(rng() % 39);
    if (digits <= 19) {
      x = u64_with_digits(rng, digits);
      continue;
    }
    // digits = high digits + low digits, the low part of exactly `low` digits
    // (leading zeros allowed), the high part of exactly `high` digits.
    int low = 19, high = digits - low;
    kelp::num::u128 scale = 1;
    for (int i = 0; i < low; ++i) scale *= 10;
    x = static_cast<kelp::num::u128>(u64_with_digits(rng, high)) * scale + rng() % static_cast<std::uint64_t>(scale);
  }
  return v;
}

// Bit patterns spread uniformly over 1 to 16 hexadecimal digits.
inline std::vector<std::uint64_t> hex_inputs() {
  std::mt19937_64 rng(SEED + 3);
  std::vector<std::uint64_t> v(INPUTS);
  for (auto& x : v) {
    int digits = 1 + static_cast<int>(rng() % 16);
    std::uint64_t top = std::uint64_t{1} << (4 * (digits - 1));
    // The top digit is 1 to 15, the others anything.
    x = (top * (1 + rng() % 15)) | (rng() & (top - 1));
  }
  return v;
}

}  // namespace kelp_bench
