// kelp::sync::Unit: the value of a lock that guards no data, the default
// of Mutex<>, RwLock<> and their non-poisoning forms. Debug prints "()".
//
//   #include <kelp/sync/mutex.hpp>
//   kelp::sync::Mutex<> m;             // a Mutex<kelp::sync::Unit>
//   { auto guard = m.lock(); }
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::sync {

struct Unit {
  friend constexpr bool operator==(Unit, Unit) noexcept = default;
};

}  // namespace kelp::sync

namespace kelp::fmt {
template <>
struct Debug<sync::Unit> {
  static Result fmt(sync::Unit, Formatter& f) { return f.pad("()"); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
