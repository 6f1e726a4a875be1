// kelp::fmt::Error and kelp::fmt::Result: the outcome of formatting.
//
// A formatting result is a flag: success, or fmt::Error, which carries no
// data. Sinks that know the real cause (stream adapters) keep it themselves.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <kelp/config.hpp>

namespace kelp::fmt {

struct Error {};

class [[nodiscard]] Result {
 public:
  constexpr Result() noexcept : failed_(false) {}
  constexpr Result(Error) noexcept : failed_(true) {}

  static constexpr Result ok() noexcept { return Result(); }
  constexpr bool is_ok() const noexcept { return !failed_; }
  constexpr bool is_err() const noexcept { return failed_; }

  friend constexpr bool operator==(Result, Result) = default;

 private:
  bool failed_;
};

static_assert(sizeof(Result) == 1);

}  // namespace kelp::fmt

// Returns the failure of a formatting step from the enclosing function.
#define KELP_FMT_TRY(expr)                                                     \
  do {                                                                         \
    if (::kelp::fmt::Result kelp_fmt_try_ = (expr); kelp_fmt_try_.is_err())    \
      return kelp_fmt_try_;                                                    \
  } while (0)

#include <kelp/detail/epilogue.hpp>
