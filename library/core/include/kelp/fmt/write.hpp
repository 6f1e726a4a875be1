// kelp::fmt::Write: the sink interface every formatted byte goes through.
//
//   class Counter final : public kelp::fmt::Write {
//    public:
//     kelp::fmt::Result write_str(kelp::Str s) override { n += s.len(); return {}; }
//     std::size_t n = 0;
//   };
//
// Three operations in this order: write_str (required), write_char (default:
// encode as UTF-8 and call write_str), write_fmt (default: fmt::write with
// this sink). A failure stops the formatting at once.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::fmt {

class KELP_API Write {
 public:
  virtual Result write_str(Str text) = 0;
  virtual Result write_char(char32_t c);
  virtual Result write_fmt(Arguments args);

 protected:
  Write() = default;
  Write(const Write&) = default;
  Write& operator=(const Write&) = default;
  ~Write() = default;
};

// Interprets `args` into `sink`. Stops at the first failure of the sink or of
// a rendering function; what was written before stays written.
KELP_API Result write(Write& sink, Arguments args);

namespace detail {
using str::detail::scalar_or_replacement;
}  // namespace detail

// The UTF-8 form of `c` into `buf` (four bytes); returns its length. A value
// that is no scalar value is written as U+FFFD, so the bytes are always
// valid UTF-8.
constexpr std::size_t encode_utf8(char32_t c, char* buf) noexcept {
  auto v = static_cast<std::uint32_t>(c);
  if (v >= 0xD800) v = static_cast<std::uint32_t>(detail::scalar_or_replacement(c));
  return str::detail::utf8_encode_code_point(v, buf);
}

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
