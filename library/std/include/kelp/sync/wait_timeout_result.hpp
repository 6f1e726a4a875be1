// What a timed condition-variable wait reports: whether it returned because
// the time ran out.
//
//   kelp::sync::WaitTimeoutResult r(true);
//   if (r.timed_out()) kelp::format("{:?}", r);   // "WaitTimeoutResult(true)"
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::sync {

class WaitTimeoutResult {
 public:
  constexpr explicit WaitTimeoutResult(bool timed_out) noexcept : timed_out_(timed_out) {}
  constexpr bool timed_out() const noexcept { return timed_out_; }
  friend constexpr bool operator==(WaitTimeoutResult, WaitTimeoutResult) noexcept = default;

 private:
  bool timed_out_;
};

}  // namespace kelp::sync

namespace kelp::fmt {
template <>
struct Debug<sync::WaitTimeoutResult> {
  static Result fmt(const sync::WaitTimeoutResult& r, Formatter& f) {
    const bool t = r.timed_out();
    return f.debug_tuple("WaitTimeoutResult").field(t).finish();
  }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
