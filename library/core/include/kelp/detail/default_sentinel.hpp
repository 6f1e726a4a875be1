// std::default_sentinel_t without <iterator> (34,000 lines, most of them the
// stream iterators, which bring <string> and the locales): libstdc++ defines
// it in <bits/iterator_concepts.h>, which <string_view> and <span> include
// as well. Other standard libraries get <iterator>.
//
//   std::default_sentinel_t end = std::default_sentinel;
#pragma once
#include <kelp/detail/prologue.hpp>

#if __has_include(<bits/iterator_concepts.h>)
#include <bits/iterator_concepts.h>
#else
#include <iterator>
#endif

#include <kelp/detail/epilogue.hpp>
