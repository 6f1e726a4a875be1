// kelp::String: an owned, growable UTF-8 string.
//
//   #include <string>
//   #include <unordered_map>
//   kelp::String s = kelp::String::from("abc");
//   s.push_str("déf");
//   s.push(U'✓');
//   std::string_view v = s;
//   kelp::String t(std::string("from C++"));   // invalid UTF-8 becomes U+FFFD
//   bool plain = t.starts_with("from") && t.find(U'+').is_none();
//   std::unordered_map<kelp::String, int, std::hash<kelp::String>, std::equal_to<>> m;
//   m.find(kelp::Str("key"));                   // no String made for the lookup
//
// Its contents are always valid UTF-8. Growth follows the buffer engine's
// rule (first allocation 8 bytes, then at least doubling); a capacity
// overflow panics and allocation failure aborts.
#pragma once
#include <kelp/detail/prologue.hpp>

// The class itself, then CowStr, which from_utf8_lossy returns and which
// needs the complete String.
#include <kelp/string/detail/string_class.hpp>
#include <kelp/borrow/cow_str.hpp>

#include <kelp/detail/epilogue.hpp>
