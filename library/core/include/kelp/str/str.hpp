// kelp::Str: a borrowed view of valid UTF-8 text.
//
//   kelp::Str s = "héllo";            // checked at compile time
//   std::string_view v = s;           // views as the rest of C++ expects
//
// A Str is made only from text already known to be valid UTF-8: a literal
// (checked at compile time), the validation functions of the str module, or
// an explicitly unchecked constructor.
//
//   if (s.starts_with("hé") && s.contains(U'✓')) ...
//   kelp::Option<std::size_t> at = s.find("llo");   // a byte offset
//   for (char32_t c : s.chars()) ...
//   std::unordered_map<kelp::Str, int> counts;      // std::hash<kelp::Str>
//   for (kelp::Str word : s.split(' ')) ...          // and rsplit, splitn, matches, ...
#pragma once
#include <kelp/detail/prologue.hpp>

// The class itself, then Option, which get() and find() return and whose
// expect() takes a Str.
#include <kelp/str/detail/str_class.hpp>
#include <kelp/option/option.hpp>
// The searchers and the ranges of split, matches and match_indices, which
// Str's pattern members return.
#include <kelp/str/split.hpp>

#include <kelp/detail/epilogue.hpp>
