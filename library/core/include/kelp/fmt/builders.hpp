// The Debug builders: structures, tuples, lists, sets and maps in a compact
// one-line form, or under `{:#?}` in an indented form with one item per line.
//
//   struct Point { int x, y; };
//   template <> struct kelp::fmt::Debug<Point> {
//     static kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f) {
//       return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
//     }
//   };
// (example: not a function body)
//
//   kelp::format("{:?}", Point{1, 2});   // Point { x: 1, y: 2 }
//   kelp::format("{:#?}", Point{1, 2});  // Point {\n    x: 1,\n    y: 2,\n}
//
// A builder is started by a member of fmt::Formatter (debug_struct,
// debug_tuple, debug_list, debug_set, debug_map), which writes the opening.
// Values render with their fmt::Debug trait through a formatter carrying the
// builder's options, so `{:x?}` reaches the fields; the `_with` forms take a
// fmt::DebugValue or a callable `Result(Formatter&)` instead:
//
//   f.debug_struct("Range").field_with("span", [&](kelp::fmt::Formatter& g) {
//     return kelp::format_to(g.sink(), "{}..{}", lo, hi);
//   }).finish();
// Once a write fails every
// later operation does nothing, and finish() returns the failure. Nothing
// allocates.
//
// The indented form goes through PadAdapter, a sink that puts four spaces in
// front of every line written through it; nested values nest the adapters.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <span>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/fmt/detail/formatter_class.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>

namespace kelp::fmt {

namespace detail {
template <class T>
consteval RenderFn debug_fn_of() {
  static_assert(Supports<T, Kind::Debug>, "the value's type has no fmt::Debug specialisation");
  return render_fn<T, Kind::Debug>();
}
}  // namespace detail

// A value together with its Debug rendering, for the type-erased entry
// points (the builders' engines and the debug_*_finish shortcuts). It refers
// to the value, which must outlive it; from any type with fmt::Debug.
class DebugValue {
 public:
  constexpr DebugValue(const void* value, RenderFn render) noexcept : value_(value), render_(render) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, DebugValue> && detail::Supports<std::remove_cvref_t<T>, Kind::Debug>)
  constexpr DebugValue(const T& value) noexcept
      : value_(static_cast<const void*>(&value)), render_(detail::debug_fn_of<std::remove_cvref_t<T>>()) {}

  // A callable `Result(Formatter&)` that renders the value itself; it must
  // outlive the DebugValue.
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  static constexpr DebugValue from_fn(const F& render) noexcept {
    return DebugValue(static_cast<const void*>(&render),
                      [](const void* p, Formatter& f) -> Result { return (*static_cast<const F*>(p))(f); });
  }

  Result fmt(Formatter& f) const { return render_(value_, f); }
  const void* value() const noexcept { return value_; }
  RenderFn render() const noexcept { return render_; }

 private:
  const void* value_;
  RenderFn render_;
};

// A sink that indents: four spaces go out before every line that starts
// while writing through it. `on_newline` says whether the next byte starts a
// line; it is true for a fresh adapter and may be shared by several adapters
// that write one logical item (a map key and its value).
class KELP_API PadAdapter final : public Write {
 public:
  PadAdapter(Write& inner, bool& on_newline) noexcept : inner_(&inner), on_newline_(&on_newline) {}

  // A formatter with the options of `f` whose sink is this adapter.
  Formatter wrap(const Formatter& f) noexcept { return Formatter(*this, f.options()); }

  Result write_str(Str text) override;
  Result write_char(char32_t c) override;

 private:
  Write* inner_;
  bool* on_newline_;
};

class KELP_API DebugStruct {
 public:
  // Adds a field `name: value`.
  template <class T>
  DebugStruct& field(Str name, const T& value) {
    return field_with(name, DebugValue(&value, detail::debug_fn_of<T>()));
  }
  DebugStruct& field_with(Str name, DebugValue value);
  // A field rendered by `render(formatter)`.
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugStruct& field_with(Str name, const F& render) {
    return field_with(name, DebugValue::from_fn(render));
  }
  // Closes the structure.
  Result finish();
  // Closes it with `..` for fields that are not shown.
  Result finish_non_exhaustive();

 private:
  friend class Formatter;
  DebugStruct(Formatter& f, Result result) noexcept : fmt_(&f), result_(result), has_fields_(false) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  bool has_fields_;
};

class KELP_API DebugTuple {
 public:
  template <class T>
  DebugTuple& field(const T& value) {
    return field_with(DebugValue(&value, detail::debug_fn_of<T>()));
  }
  DebugTuple& field_with(DebugValue value);
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugTuple& field_with(const F& render) {
    return field_with(DebugValue::from_fn(render));
  }
  // A one-field tuple without a name closes as `(x,)` in the compact form.
  Result finish();
  Result finish_non_exhaustive();

 private:
  friend class Formatter;
  DebugTuple(Formatter& f, Result result, bool empty_name) noexcept
      : fmt_(&f), result_(result), fields_(0), empty_name_(empty_name) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  std::size_t fields_;
  bool empty_name_;
};

namespace detail {
// What lists and sets share: entries separated by ", " or one per line.
class KELP_API DebugInner {
 public:
  void entry_with(DebugValue value);
  // The closing of a list ("]") or a set ("}").
  Result finish(Str close);
  Result finish_non_exhaustive(Str close);

 private:
  friend class fmt::Formatter;
  DebugInner(Formatter& f, Result result) noexcept : fmt_(&f), result_(result), has_fields_(false) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  bool has_fields_;
};
}  // namespace detail

class DebugList {
 public:
  template <class T>
  DebugList& entry(const T& value) {
    inner_.entry_with(DebugValue(&value, detail::debug_fn_of<T>()));
    return *this;
  }
  DebugList& entry_with(DebugValue value) {
    inner_.entry_with(value);
    return *this;
  }
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugList& entry_with(const F& render) {
    return entry_with(DebugValue::from_fn(render));
  }
  // One entry per element of any range (anything a range-for accepts).
  template <class R>
  DebugList& entries(const R& range) {
    for (const auto& item : range) entry(item);
    return *this;
  }
  Result finish() { return inner_.finish("]"); }
  Result finish_non_exhaustive() { return inner_.finish_non_exhaustive("]"); }

 private:
  friend class Formatter;
  explicit DebugList(detail::DebugInner inner) noexcept : inner_(inner) {}
  detail::DebugInner inner_;
};

class DebugSet {
 public:
  template <class T>
  DebugSet& entry(const T& value) {
    inner_.entry_with(DebugValue(&value, detail::debug_fn_of<T>()));
    return *this;
  }
  DebugSet& entry_with(DebugValue value) {
    inner_.entry_with(value);
    return *this;
  }
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugSet& entry_with(const F& render) {
    return entry_with(DebugValue::from_fn(render));
  }
  template <class R>
  DebugSet& entries(const R& range) {
    for (const auto& item : range) entry(item);
    return *this;
  }
  Result finish() { return inner_.finish("}"); }
  Result finish_non_exhaustive() { return inner_.finish_non_exhaustive("}"); }

 private:
  friend class Formatter;
  explicit DebugSet(detail::DebugInner inner) noexcept : inner_(inner) {}
  detail::DebugInner inner_;
};

// Entries `key: value`. A key must be followed by its value before the next
// key or the end; getting that order wrong panics:
//   key after key:      "attempted to begin a new map entry without completing the previous one"
//   value without key:  "attempted to format a map value before its key"
//   finish after a key: "attempted to finish a map with a partial entry"
class KELP_API DebugMap {
 public:
  template <class K, class V>
  DebugMap& entry(const K& key, const V& value) {
    key_with(DebugValue(&key, detail::debug_fn_of<K>()));
    return value_with(DebugValue(&value, detail::debug_fn_of<V>()));
  }
  template <class K>
  DebugMap& key(const K& key) {
    return key_with(DebugValue(&key, detail::debug_fn_of<K>()));
  }
  template <class V>
  DebugMap& value(const V& value) {
    return value_with(DebugValue(&value, detail::debug_fn_of<V>()));
  }
  // One entry per element of a range of pairs (anything whose elements
  // bind as `const auto& [key, value]`).
  template <class R>
  DebugMap& entries(const R& range) {
    for (const auto& [k, v] : range) entry(k, v);
    return *this;
  }
  DebugMap& key_with(DebugValue key);
  DebugMap& value_with(DebugValue value);
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugMap& key_with(const F& render) {
    return key_with(DebugValue::from_fn(render));
  }
  template <class F>
    requires std::is_invocable_r_v<Result, const F&, Formatter&>
  DebugMap& value_with(const F& render) {
    return value_with(DebugValue::from_fn(render));
  }
  Result finish();
  Result finish_non_exhaustive();

 private:
  friend class Formatter;
  DebugMap(Formatter& f, Result result) noexcept
      : fmt_(&f), result_(result), has_fields_(false), has_key_(false), on_newline_(true) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  bool has_fields_;
  bool has_key_;
  // Shared by the adapters of one entry, so that a key and its value that
  // span several lines indent alike.
  bool on_newline_;
};

namespace detail {
template <class T>
concept HasDebug = Supports<std::remove_cv_t<T>, Kind::Debug>;

template <class T>
Result debug_some(const T& value, Formatter& f) {
  return f.debug_tuple("Some").field(value).finish();
}
}  // namespace detail

// Debug of an Option, Some(..) or None, when the value has Debug. Here, and
// not in option.hpp, which is below the formatting traits: every header that
// gives a Formatter (and result.hpp) gives it, so an Option shows alike
// wherever it is formatted or is the error of an unwrapped Result.
template <class T>
  requires detail::HasDebug<T>
struct Debug<Option<T>> {
  static Result fmt(const Option<T>& o, Formatter& f) {
    return o.is_some() ? detail::debug_some(*o, f) : f.write_str("None");
  }
};

}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
