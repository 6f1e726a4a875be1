// A number made of pieces (digits, runs of zeros, an exponent), so that it
// can be padded as one unit without first being copied into one buffer:
//
//   using kelp::num::imp::fmt::Part;
//   const Part parts[] = {Part::Bytes("1.2"), Part::Zeros(2), Part::Bytes("e1")};
//   kelp::num::imp::fmt::Formatted f("", parts);
//   // f.len() == 7; formatter.pad_formatted_parts(f) writes "1.200e1" padded.
//
// Neither type owns the memory it refers to.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>

#include <kelp/config.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>

namespace kelp::num::imp::fmt {

// One piece of a formatted number.
class Part {
 public:
  enum class Kind : std::uint8_t { Zeros, Number, Bytes };

  // Zeros(0): writes nothing (an unused slot of a parts array).
  constexpr Part() noexcept : kind_(Kind::Zeros), zeros_(0) {}

  // `n` characters '0'.
  static constexpr Part Zeros(std::size_t n) noexcept {
    Part p(Kind::Zeros);
    p.zeros_ = n;
    return p;
  }
  // `v` in decimal without leading zeros ("0" for 0).
  static constexpr Part Number(std::uint16_t v) noexcept {
    Part p(Kind::Number);
    p.number_ = v;
    return p;
  }
  // ASCII bytes copied as they are.
  static constexpr Part Bytes(std::span<const std::uint8_t> b) noexcept {
    Part p(Kind::Bytes);
    p.bytes_ = {b.data(), b.size()};
    return p;
  }
  static Part Bytes(Str s) noexcept { return Bytes(s.as_bytes()); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The count of a Zeros part, the value of a Number part, the bytes of a
  // Bytes part; reading another kind's field is a logic error.
  constexpr std::size_t zeros() const noexcept { return zeros_; }
  constexpr std::uint16_t number() const noexcept { return number_; }
  constexpr std::span<const std::uint8_t> bytes() const noexcept { return {bytes_.ptr, bytes_.len}; }

  // The number of bytes the part writes.
  KELP_API std::size_t len() const noexcept;
  // Writes the part at the start of `out` and returns its length; writes
  // nothing and returns none if `out` is shorter than `len()`.
  KELP_API Option<std::size_t> write(std::span<std::uint8_t> out) const noexcept;

 private:
  struct Slice {
    const std::uint8_t* ptr;
    std::size_t len;
  };
  constexpr explicit Part(Kind k) noexcept : kind_(k), zeros_(0) {}

  Kind kind_;
  union {
    std::size_t zeros_;
    std::uint16_t number_;
    Slice bytes_;
  };
};

static_assert(sizeof(Part) == 3 * sizeof(void*));

// A sign ("", "-" or "+") and the parts that follow it.
class Formatted {
 public:
  constexpr Formatted(Str sign, std::span<const Part> parts) noexcept : sign_(sign), parts_(parts) {}

  constexpr Str sign() const noexcept { return sign_; }
  constexpr std::span<const Part> parts() const noexcept { return parts_; }
  constexpr void set_sign(Str sign) noexcept { sign_ = sign; }

  // The sign's length plus the parts' lengths, saturating at SIZE_MAX.
  KELP_API std::size_t len() const noexcept;
  // Copies the sign, then each part, to the start of `out`; returns the
  // total length, or none as soon as the sign or a part does not fit (what
  // was written before stays).
  KELP_API Option<std::size_t> write(std::span<std::uint8_t> out) const noexcept;

 private:
  Str sign_;
  std::span<const Part> parts_;
};

}  // namespace kelp::num::imp::fmt

#include <kelp/detail/epilogue.hpp>
