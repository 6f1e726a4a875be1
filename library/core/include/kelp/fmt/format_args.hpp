// Front ends that render a compile-time format string with its arguments:
//
//   kelp::format_to(sink, "{} of {}", done, total);      // into any fmt::Write
//   auto a = kelp::format_args("{:>8}", name);           // for later use
//   some_subsystem(a.args());
//
// A FormatArgs holds the template bytes (or refers to read-only ones) and the
// argument array; it refers to the arguments themselves, which must outlive
// it. `args()` is valid while the FormatArgs lives.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/format_string.hpp>
#include <kelp/fmt/write.hpp>

namespace kelp::fmt {

template <std::size_t Cap, std::size_t MaxEntries>
class FormatArgs {
 public:
  template <class... A>
  KELP_ALWAYS_INLINE FormatArgs(const detail::BasicFormatString<Cap, A...>& fs, const A&... a) {
    const auto& c = fs.compiled();
    for (std::size_t i = 0; i < c.len; ++i) bytes_[i] = c.bytes[i];
    plain_ = c.plain;
    plain_text_ = c.plain_text;
    plain_len_ = c.plain_len;
    fs.fill(entries_, a...);
  }

  Arguments args() const noexcept {
    if (plain_) {
      const char* text = plain_text_ ? plain_text_ : reinterpret_cast<const char*>(bytes_);
      return Arguments::from_str(Str::from_utf8_unchecked(text, plain_len_));
    }
    return Arguments::from_template(bytes_, entries_);
  }
  operator Arguments() const noexcept { return args(); }

 private:
  std::uint8_t bytes_[Cap];
  ArgEntry entries_[MaxEntries ? MaxEntries : 1];
  bool plain_;
  const char* plain_text_;
  std::size_t plain_len_;
};

template <detail::FixedString S>
class StaticFormatArgs {
 public:
  template <class... A>
  KELP_ALWAYS_INLINE explicit StaticFormatArgs(const A&... a) {
    (void)StaticFormat<S>::arguments(entries_, a...);
  }

  Arguments args() const noexcept { return StaticFormat<S>::arguments_over(entries_); }
  operator Arguments() const noexcept { return args(); }

 private:
  ArgEntry entries_[StaticFormat<S>::ENTRIES ? StaticFormat<S>::ENTRIES : 1];
};

namespace detail {
// A type that is not a fmt::Write but can be written into names its adapter
// here (String does).
template <class Sink>
struct SinkAdapter {};

template <class T>
concept Sink = std::is_base_of_v<Write, T> || requires { typename SinkAdapter<T>::type; };

template <class T>
KELP_ALWAYS_INLINE Result write_into(T& sink, Arguments args) {
  if constexpr (std::is_base_of_v<Write, T>) {
    return write(sink, args);
  } else {
    typename SinkAdapter<T>::type adapter(sink);
    return write(adapter, args);
  }
}

template <class T, std::size_t Cap, class... A>
KELP_ALWAYS_INLINE Result format_to_impl(T& sink, const BasicFormatString<Cap, A...>& fs, const A&... a) {
  ArgEntry entries[BasicFormatString<Cap, A...>::MAX_ENTRIES ? BasicFormatString<Cap, A...>::MAX_ENTRIES : 1];
  return write_into(sink, fs.arguments(entries, a...));
}
}  // namespace detail

}  // namespace kelp::fmt

namespace kelp {

// Renders into `sink`; returns the formatting result.
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return fmt::detail::format_to_impl(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return fmt::detail::format_to_impl(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return fmt::detail::format_to_impl(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return fmt::detail::format_to_impl(sink, fs, a...);
}
template <fmt::detail::Sink K, fmt::detail::FixedString S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(K& sink, fmt::StaticFormat<S>, const A&... a) {
  fmt::ArgEntry entries[fmt::StaticFormat<S>::ENTRIES ? fmt::StaticFormat<S>::ENTRIES : 1];
  return fmt::detail::write_into(sink, fmt::StaticFormat<S>::arguments(entries, a...));
}

// The compiled message and its argument array, for code that takes
// fmt::Arguments. The arguments must be lvalues that outlive the result: a
// temporary would be gone before the message is rendered.
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString64<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<64, fmt::detail::max_entries<A...>>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString256<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<256, fmt::detail::max_entries<A...>>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString1K<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<1024, fmt::detail::max_entries<A...>>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString8K<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<8192, fmt::detail::max_entries<A...>>(fs, a...);
}
template <fmt::detail::FixedString S, class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(fmt::StaticFormat<S>, A&&... a) {
  return fmt::StaticFormatArgs<S>(a...);
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
