// The whole public API of kelpstd.
//
//   #include <kelp/kelp.hpp>
//   kelp::String s = kelp::format("{:>8}|{:#x}", "name", 255u);
#pragma once

#include <kelp/config.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/num/fmt_int.hpp>
#include <kelp/num/fmt_parts.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/count.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>
