// kelp::net::AddrParseError: why a text is not an address of the kind asked.
//
//   #include <kelp/net/ip_addr.hpp>
//   auto r = kelp::net::Ipv4Addr::from_str("1.2.3");
//   kelp::String m = kelp::format("{}", r.error());   // invalid IPv4 address syntax
//
// One byte: the kind of address that was being parsed. Display writes the
// message through Formatter::pad, so width, fill and precision apply. Debug
// writes `AddrParseError(<kind>)`, the kind's name as below.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstdint>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>

namespace kelp::net {

enum class AddrKind : std::uint8_t {
  Ip = 0,
  Ipv4 = 1,
  Ipv6 = 2,
  Socket = 3,
  SocketV4 = 4,
  SocketV6 = 5,
};

class AddrParseError {
 public:
  explicit constexpr AddrParseError(AddrKind kind) noexcept : kind_(kind) {}

  constexpr AddrKind kind() const noexcept { return kind_; }
  // "invalid IP address syntax", "invalid IPv4 address syntax", ...
  KELP_API Str description() const noexcept;

  friend constexpr bool operator==(AddrParseError, AddrParseError) noexcept = default;

 private:
  AddrKind kind_;
};

static_assert(sizeof(AddrParseError) == 1);

namespace detail {
KELP_API fmt::Result display_addr_parse_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_addr_parse_error(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::net

namespace kelp::fmt {
template <> struct Display<net::AddrParseError> {
  static constexpr RenderFn erased = &net::detail::display_addr_parse_error;
};
template <> struct Debug<net::AddrParseError> {
  static constexpr RenderFn erased = &net::detail::debug_addr_parse_error;
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
