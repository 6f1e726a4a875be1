// expect: string_literal_is_not_valid_utf8
#include <kelp/str/str.hpp>

constexpr kelp::Str s = "caf\xe9";
