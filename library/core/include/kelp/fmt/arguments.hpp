// kelp::fmt::Arguments and kelp::fmt::ArgEntry: a precompiled message.
//
// Arguments is two words and does not own what it points to: either plain
// text (pointer, length << 1 | 1) or a template (pointer to the template
// bytes, pointer to the word-aligned array of argument entries). The lowest
// bit of the second word tells them apart. Build them with kelp::format_args
// or the `_f` literal rather than by hand.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/option/option.hpp>
#include <kelp/panic/location.hpp>
#include <kelp/str/str.hpp>

namespace kelp::fmt {

class Formatter;

// Renders the value behind `value` into `f`; which function is stored picks
// the rendering kind (Display, Debug, LowerHex, ...).
using RenderFn = Result (*)(const void* value, Formatter& f);

namespace detail {
[[noreturn]] KELP_API void count_out_of_range(const panic::Location& location);
// "null pointer passed as a C string to formatting".
[[noreturn]] KELP_API void null_c_string(const panic::Location& location);
}

// One entry of an argument array: a value with its rendering function, or a
// count (the value of a width or precision taken from an argument), marked by
// a null first word. Only the low 16 bits of a count are read.
class ArgEntry {
 public:
  ArgEntry() noexcept = default;

  static ArgEntry from_value(const void* value, RenderFn render) noexcept {
    ArgEntry e;
    e.value_ = value;
    e.word_ = reinterpret_cast<std::uintptr_t>(render);
    return e;
  }
  // Panics with "Formatting argument out of range" above 65535.
  static ArgEntry from_count(std::uint64_t count,
                             const panic::Location& loc = panic::Location::caller()) {
    if (count > 0xFFFF) [[unlikely]]
      detail::count_out_of_range(loc);
    ArgEntry e;
    e.value_ = nullptr;
    e.word_ = count;
    return e;
  }

  bool is_count() const noexcept { return value_ == nullptr; }
  const void* value() const noexcept { return value_; }
  RenderFn render() const noexcept { return reinterpret_cast<RenderFn>(word_); }
  std::uint16_t count() const noexcept { return static_cast<std::uint16_t>(word_); }

 private:
  const void* value_;
  std::uintptr_t word_;
};

static_assert(sizeof(ArgEntry) == 2 * sizeof(void*));

class Arguments {
 public:
  // Plain text: a message without placeholders.
  static constexpr Arguments from_str(Str text) noexcept {
    return Arguments(text.data(), (static_cast<std::uintptr_t>(text.len()) << 1) | 1);
  }
  // A template and its argument array, produced together.
  static Arguments from_template(const std::uint8_t* template_bytes, const ArgEntry* entries) noexcept {
    return Arguments(template_bytes, reinterpret_cast<std::uintptr_t>(entries));
  }

  constexpr bool is_plain() const noexcept { return second_ & 1; }
  // The text of a plain-text message; none for a template.
  constexpr Option<Str> as_str() const noexcept {
    if (!is_plain()) return None;
    return Str::from_utf8_unchecked(static_cast<const char*>(first_), second_ >> 1);
  }
  const std::uint8_t* template_bytes() const noexcept { return static_cast<const std::uint8_t*>(first_); }
  const ArgEntry* entries() const noexcept { return reinterpret_cast<const ArgEntry*>(second_); }

  const void* first_word() const noexcept { return first_; }
  std::uintptr_t second_word() const noexcept { return second_; }

 private:
  constexpr Arguments(const void* first, std::uintptr_t second) noexcept : first_(first), second_(second) {}

  const void* first_;
  std::uintptr_t second_;
};

static_assert(sizeof(Arguments) == 2 * sizeof(void*));

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
