// std::construct_at and std::destroy_at without <memory> (50,000 lines):
// libstdc++ declares them in <bits/stl_construct.h>, which is a tenth of
// that. Other standard libraries get <memory>. construct_at rather than
// placement new because Option and Result are built in constant expressions.
//
//   union { int slot; };
//   std::construct_at(&slot, 7);
//   std::destroy_at(&slot);
#pragma once
#include <kelp/detail/prologue.hpp>

#if __has_include(<bits/stl_construct.h>)
#include <bits/stl_construct.h>
#else
#include <memory>
#endif

#include <kelp/detail/epilogue.hpp>
