// detail::call(f, args...): what std::invoke does for the callables that
// Option and Result take (functions, lambdas, function objects and pointers
// to members), without <functional>.
//
//   kelp::Str text = "abc";
//   auto len = kelp::detail::call(&kelp::Str::len, text);   // 3
#pragma once
#include <kelp/detail/prologue.hpp>

#include <type_traits>
#include <utility>

namespace kelp::detail {

template <class F, class... Args>
constexpr decltype(auto) call(F&& f, Args&&... args) {
  return std::forward<F>(f)(std::forward<Args>(args)...);
}
// A pointer to member is applied to its one argument, an object.
template <class F, class A>
  requires std::is_member_pointer_v<std::remove_cvref_t<F>>
constexpr decltype(auto) call(F&& f, A&& a) {
  if constexpr (std::is_member_function_pointer_v<std::remove_cvref_t<F>>)
    return (std::forward<A>(a).*f)();
  else
    return (std::forward<A>(a).*f);
}

}  // namespace kelp::detail

#include <kelp/detail/epilogue.hpp>
