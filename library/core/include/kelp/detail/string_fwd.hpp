// A declaration of std::basic_string without <string>: enough for the
// Display and Debug specialisations of std::string, whose bodies are only
// instantiated where the caller, holding a std::string, has <string>.
// libstdc++ declares it in <bits/stringfwd.h>; other standard libraries get
// <string>.
#pragma once
#include <kelp/detail/prologue.hpp>

#if __has_include(<bits/stringfwd.h>)
#include <bits/stringfwd.h>
#else
#include <string>
#endif

#include <kelp/detail/epilogue.hpp>
