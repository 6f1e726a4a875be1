// Formatting into a new String:
//
//   kelp::String s = kelp::format("{:>8}|{:#x}", name, n);
//   kelp::String t = kelp::fmt::format(args);   // from fmt::Arguments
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
template <std::size_t Cap, class... A>
KELP_ALWAYS_INLINE String format_impl(const BasicFormatString<Cap, A...>& fs, const A&... a) {
  ArgEntry entries[BasicFormatString<Cap, A...>::MAX_ENTRIES ? BasicFormatString<Cap, A...>::MAX_ENTRIES : 1];
  return fmt::format(fs.arguments(entries, a...));
}
}  // namespace detail

}  // namespace kelp::fmt

namespace kelp {

template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return fmt::detail::format_impl(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return fmt::detail::format_impl(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return fmt::detail::format_impl(fs, a...);
}
template <class... A>
KELP_ALWAYS_INLINE String format(const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return fmt::detail::format_impl(fs, a...);
}
template <fmt::detail::FixedString S, class... A>
KELP_ALWAYS_INLINE String format(fmt::StaticFormat<S>, const A&... a) {
  fmt::ArgEntry entries[fmt::StaticFormat<S>::ENTRIES ? fmt::StaticFormat<S>::ENTRIES : 1];
  return fmt::format(fmt::StaticFormat<S>::arguments(entries, a...));
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
