// Formatting into a new String:
//
//   kelp::Str name = "width";
//   int n = 255;
//   kelp::String s = kelp::format("{:>8}|{:#x}", name, n);    // "   width|0xff"
//   auto args = kelp::format_args("{} items", n);
//   kelp::String t = kelp::fmt::format(args.args());          // from fmt::Arguments
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/format_args.hpp>
#include <kelp/string/string.hpp>

namespace kelp::fmt {

// Renders `args` into a new String, reserving first from the literal text
// (twice its length, or nothing when a placeholder leads and the literal
// text is short). Panics if a rendering function fails, since a String does
// not.
KELP_API String format(Arguments args);

// The capacity `format` reserves before rendering.
KELP_API std::size_t estimated_capacity(Arguments args);

namespace detail {
// Renders into a new String of `capacity` bytes; `format` with the capacity
// computed when the template was built.
KELP_API String format_reserving(Arguments args, std::size_t capacity);
// A template of one "{}": the value's rendering function into a new String.
KELP_API String format_single(RenderFn render, const void* value);

// The decimal text of an integer of up to 64 bits as a new String: one
// allocation of exactly its length.
KELP_API String format_dec_u64(std::uint64_t magnitude, bool negative);

template <class Form, class... A>
KELP_ALWAYS_INLINE String format_form(const Form& form, const A&... a) {
  if (form.single_default()) {
    if constexpr (sizeof...(A) == 1) {
      form.check_single(a...);
      if constexpr ((num::Integer<A> && ...)) {
        if constexpr (((num::bits_v<A> <= 64) && ...)) {
          const Kind kind = single_kind(form);
          if (kind == Kind::Display || kind == Kind::Debug) {
            bool negative = false;
            if constexpr ((num::is_signed_v<A> && ...)) negative = ((a < 0) && ...);
            return format_dec_u64((static_cast<std::uint64_t>(num::unsigned_abs(a)), ...), negative);
          }
        }
      }
      auto render = Tables<A...>::render[0][static_cast<std::size_t>(single_kind(form))];
      return format_single(render, static_cast<const void*>(std::addressof(a...)));
    }
  }
  return form.with_arguments([&](Arguments args) { return format_reserving(args, form.capacity()); }, a...);
}
}  // namespace detail

}  // namespace kelp::fmt

namespace kelp {

template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return fmt::detail::format_form(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return fmt::detail::format_form(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return fmt::detail::format_form(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return fmt::detail::format_form(fs, a...);
}
template <fmt::detail::FixedString S, class... A>
KELP_ALWAYS_INLINE String format(fmt::StaticFormat<S> form, const A&... a) {
  return fmt::detail::format_form(form, a...);
}
// A fmt::FormatString received by a wrapper.
template <class F, class... A>
  requires fmt::detail::FormatStringFor<F, A...>
KELP_ALWAYS_INLINE String format(const F& fs, const A&... a) {
  return fmt::detail::format_form(fs, a...);
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
