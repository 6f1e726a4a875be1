// Front ends that render a compile-time format string with its arguments:
//
//   kelp::String out;
//   int done = 3, total = 7;
//   kelp::format_to(out, "{} of {}", done, total);       // into any fmt::Write, or a String
//   kelp::Str name = "id";
//   void some_subsystem(kelp::fmt::Arguments message);
//   auto a = kelp::format_args("{:>8}", name);           // for later use
//   some_subsystem(a.args());
//
// A FormatArgs holds the template bytes (or refers to read-only ones) and the
// argument array; it refers to the arguments themselves, which must outlive
// it. `args()` is valid while the FormatArgs lives.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <concepts>
#include <type_traits>

#include <kelp/fmt/display.hpp>
#include <kelp/fmt/float.hpp>
#include <kelp/fmt/format_string.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/fmt/write.hpp>

namespace kelp::fmt {

template <std::size_t Cap, std::size_t MaxEntries>
class FormatArgs {
 public:
  template <class... A>
  KELP_ALWAYS_INLINE FormatArgs(const detail::BasicFormatString<Cap, A...>& fs, const A&... a) {
    Arguments args = fs.arguments(bytes_, entries_, a...);
    plain_ = args.is_plain();
    if (plain_) {
      Str text = *args.as_str();
      text_in_bytes_ = text.data() == reinterpret_cast<const char*>(bytes_);
      plain_text_ = text.data();
      plain_len_ = text.len();
    } else if (args.template_bytes() != bytes_) {
      static_bytes_ = args.template_bytes();  // a `_f` literal's, in read-only storage
    }
  }

  // Rebuilt on each call, so a copied FormatArgs points at its own bytes.
  Arguments args() const noexcept {
    if (plain_) {
      const char* text = text_in_bytes_ ? reinterpret_cast<const char*>(bytes_) : plain_text_;
      return Arguments::from_str(Str::from_utf8_unchecked(text, plain_len_));
    }
    return Arguments::from_template(static_bytes_ ? static_bytes_ : bytes_, entries_);
  }
  operator Arguments() const noexcept { return args(); }

 private:
  alignas(8) std::uint8_t bytes_[Cap];
  ArgEntry entries_[MaxEntries ? MaxEntries : 1]{};
  bool plain_ = false;
  bool text_in_bytes_ = false;
  const char* plain_text_ = nullptr;
  const std::uint8_t* static_bytes_ = nullptr;
  std::size_t plain_len_ = 0;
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
  ArgEntry entries_[StaticFormat<S>::ENTRIES ? StaticFormat<S>::ENTRIES : 1]{};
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

// A sink that appends to a buffer of its own (String, OsString, their
// writers) names it here. That buffer moves when it grows, so an argument
// viewing it would dangle after the first growth (`format_to(s, "{}{}", v,
// v)` with `v` a view of `s`, or `format_to(s, "{:>9}", s)`): such a call
// renders into a separate buffer first and appends the result once. The
// specialisation provides
//   static bool holds(const Sink&, const void* p) noexcept;  // p in the block
//   template <class F> static Result render_apart(Sink&, F render);
// where render(fmt::Write&) renders the whole call into the given sink.
template <class Sink>
struct GrowingBuffer {};

template <class T>
concept GrowingSink = requires(const T& s) {
  { GrowingBuffer<T>::holds(s, nullptr) } -> std::same_as<bool>;
};

template <class P>
inline constexpr bool IS_BYTE_POINTER =
    std::is_pointer_v<P> && !std::is_void_v<std::remove_pointer_t<P>> &&
    !std::is_function_v<std::remove_pointer_t<P>> && sizeof(std::remove_pointer_t<P>) == 1;

// Arguments that view bytes somewhere, which their rendering reads: C
// strings and every type with a byte `data()` or `as_bytes()` (string views
// and slices, String, OS strings, paths, byte vectors). Other pointers are
// only shown as addresses; types that merely hold such a view (a Display
// wrapper, an Option) are not looked into.
template <class A>
inline constexpr bool VIEWS_BYTES = [] {
  if constexpr (std::is_pointer_v<A>) return IS_BYTE_POINTER<A>;
  else if constexpr (requires(const A& a) { a.data(); }) return IS_BYTE_POINTER<decltype(std::declval<const A&>().data())>;
  else if constexpr (requires(const A& a) { a.as_bytes().data(); }) return true;
  else return false;
}();

// Where an argument for which VIEWS_BYTES holds points.
template <class A>
KELP_ALWAYS_INLINE const void* viewed_bytes(const A& a) noexcept {
  if constexpr (std::is_pointer_v<A>) return a;
  else if constexpr (requires { a.data(); }) return a.data();
  else return a.as_bytes().data();
}

// Whether `p` lies in the block of `capacity` bytes at `base`.
inline bool points_into(const void* p, const void* base, std::size_t capacity) noexcept {
  return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base) < capacity;
}

// Whether argument `a` views the block of `sink`.
template <class T, class A>
KELP_ALWAYS_INLINE bool views_block(const T& sink, const A& a) noexcept {
  if constexpr (VIEWS_BYTES<A>) return GrowingBuffer<T>::holds(sink, viewed_bytes(a));
  else return false;
}

// Renders a compiled format (either form) into `sink`.
template <class T, class Form, class... A>
KELP_ALWAYS_INLINE Result render_form(T& sink, const Form& form, const A&... a) {
  if constexpr (GrowingSink<T> && (VIEWS_BYTES<A> || ...)) {
    if ((views_block(sink, a) || ...)) [[unlikely]]
      return GrowingBuffer<T>::render_apart(sink, [&](Write& apart) { return render_form(apart, form, a...); });
  }
  if (form.single_default()) {
    if constexpr (std::is_base_of_v<Write, T>) {
      return form.render_single(sink, a...);
    } else {
      typename SinkAdapter<T>::type adapter(sink);
      return form.render_single(adapter, a...);
    }
  }
  return form.with_arguments([&](Arguments args) { return write_into(sink, args); }, a...);
}
}  // namespace detail

}  // namespace kelp::fmt

namespace kelp {

// Renders into `sink`; returns the formatting result.
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return fmt::detail::render_form(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return fmt::detail::render_form(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return fmt::detail::render_form(sink, fs, a...);
}
template <fmt::detail::Sink S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return fmt::detail::render_form(sink, fs, a...);
}
template <fmt::detail::Sink K, fmt::detail::FixedString S, class... A>
KELP_ALWAYS_INLINE fmt::Result format_to(K& sink, fmt::StaticFormat<S> form, const A&... a) {
  return fmt::detail::render_form(sink, form, a...);
}
// A fmt::FormatString received by a wrapper.
template <fmt::detail::Sink S, class F, class... A>
  requires fmt::detail::FormatStringFor<F, A...>
KELP_ALWAYS_INLINE fmt::Result format_to(S& sink, const F& fs, const A&... a) {
  return fmt::detail::render_form(sink, fs, a...);
}

// The compiled message and its argument array, for code that takes
// fmt::Arguments. The arguments must be lvalues that outlive the result: a
// temporary would be gone before the message is rendered.
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString64<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<64, fmt::detail::FormatString64<std::remove_cvref_t<A>...>::ENTRY_SLOTS>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString256<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<256, fmt::detail::FormatString256<std::remove_cvref_t<A>...>::ENTRY_SLOTS>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString1K<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<1024, fmt::detail::FormatString1K<std::remove_cvref_t<A>...>::ENTRY_SLOTS>(fs, a...);
}
template <class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(const fmt::detail::FormatString8K<std::remove_cvref_t<A>...>& fs, A&&... a) {
  return fmt::FormatArgs<8192, fmt::detail::FormatString8K<std::remove_cvref_t<A>...>::ENTRY_SLOTS>(fs, a...);
}
template <fmt::detail::FixedString S, class... A>
  requires(std::is_lvalue_reference_v<A> && ...)
KELP_ALWAYS_INLINE auto format_args(fmt::StaticFormat<S>, A&&... a) {
  return fmt::StaticFormatArgs<S>(a...);
}
template <class F, class... A>
  requires(fmt::detail::FormatStringFor<F, std::remove_cvref_t<A>...> && (std::is_lvalue_reference_v<A> && ...))
KELP_ALWAYS_INLINE auto format_args(const F& fs, A&&... a) {
  return fmt::FormatArgs<fmt::detail::WRAPPER_CAP, F::ENTRY_SLOTS>(fs, a...);
}

}  // namespace kelp

#include <kelp/detail/epilogue.hpp>
