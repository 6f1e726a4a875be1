// Socket addresses: kelp::net::SocketAddrV4 (address and port),
// SocketAddrV6 (address, port, flow information and scope id) and
// SocketAddr (either of them).
//
//   auto r = kelp::net::SocketAddr::from_str("[fe80::1%2]:8080");
//   kelp::String s = kelp::format("{} port {}", r.value(), r.value().port());
//
// Ports, flow information and scope ids are numbers in host order. The text
// forms are "1.2.3.4:80", "[::1]:80" and, with a scope id other than 0,
// "[fe80::1%2]:80"; the flow information is never shown. Debug gives the
// same text as Display.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

#include <kelp/config.hpp>
#include <kelp/net/ip_addr.hpp>

namespace kelp::net {

class SocketAddrV4 {
 public:
  constexpr SocketAddrV4() noexcept : ip_(), port_(0) {}
  constexpr SocketAddrV4(Ipv4Addr ip, std::uint16_t port) noexcept : ip_(ip), port_(port) {}

  // An IPv4 address, ':', and a decimal port of 0 to 65535 (leading zeros
  // allowed). Error: AddrKind::SocketV4.
  KELP_API static Result<SocketAddrV4, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<SocketAddrV4, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr const Ipv4Addr& ip() const noexcept { return ip_; }
  constexpr std::uint16_t port() const noexcept { return port_; }
  constexpr void set_ip(Ipv4Addr ip) noexcept { ip_ = ip; }
  constexpr void set_port(std::uint16_t port) noexcept { port_ = port; }

  friend constexpr bool operator==(const SocketAddrV4&, const SocketAddrV4&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const SocketAddrV4&, const SocketAddrV4&) noexcept = default;

 private:
  Ipv4Addr ip_;
  std::uint16_t port_;
};

static_assert(sizeof(SocketAddrV4) == 6 && alignof(SocketAddrV4) == 2);
static_assert(std::is_trivially_copyable_v<SocketAddrV4>);

class SocketAddrV6 {
 public:
  constexpr SocketAddrV6() noexcept : ip_(), flowinfo_(0), scope_id_(0), port_(0) {}
  constexpr SocketAddrV6(Ipv6Addr ip, std::uint16_t port, std::uint32_t flowinfo = 0,
                         std::uint32_t scope_id = 0) noexcept
      : ip_(ip), flowinfo_(flowinfo), scope_id_(scope_id), port_(port) {}

  // '[', an IPv6 address, optionally '%' and a decimal scope id (0 to
  // 4294967295, leading zeros allowed), ']', ':', a port.
  // Error: AddrKind::SocketV6.
  KELP_API static Result<SocketAddrV6, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<SocketAddrV6, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr const Ipv6Addr& ip() const noexcept { return ip_; }
  constexpr std::uint16_t port() const noexcept { return port_; }
  constexpr std::uint32_t flowinfo() const noexcept { return flowinfo_; }
  constexpr std::uint32_t scope_id() const noexcept { return scope_id_; }
  constexpr void set_ip(Ipv6Addr ip) noexcept { ip_ = ip; }
  constexpr void set_port(std::uint16_t port) noexcept { port_ = port; }
  constexpr void set_flowinfo(std::uint32_t v) noexcept { flowinfo_ = v; }
  constexpr void set_scope_id(std::uint32_t v) noexcept { scope_id_ = v; }

  friend constexpr bool operator==(const SocketAddrV6&, const SocketAddrV6&) noexcept = default;
  // By address, port, flow information, scope id.
  friend constexpr std::strong_ordering operator<=>(const SocketAddrV6& a, const SocketAddrV6& b) noexcept {
    if (auto c = a.ip_ <=> b.ip_; c != 0) return c;
    if (auto c = a.port_ <=> b.port_; c != 0) return c;
    if (auto c = a.flowinfo_ <=> b.flowinfo_; c != 0) return c;
    return a.scope_id_ <=> b.scope_id_;
  }

 private:
  Ipv6Addr ip_;
  std::uint32_t flowinfo_;
  std::uint32_t scope_id_;
  std::uint16_t port_;
};

static_assert(sizeof(SocketAddrV6) == 28 && alignof(SocketAddrV6) == 4);
static_assert(std::is_trivially_copyable_v<SocketAddrV6>);

// Either socket address. Every IPv4 one orders before every IPv6 one.
class SocketAddr {
 public:
  enum class Tag : std::uint8_t { V4 = 0, V6 = 1 };

  constexpr SocketAddr() noexcept : tag_(Tag::V4), v4_() {}
  constexpr SocketAddr(SocketAddrV4 a) noexcept : tag_(Tag::V4), v4_(a) {}
  constexpr SocketAddr(SocketAddrV6 a) noexcept : tag_(Tag::V6), v6_(a) {}
  // The IPv6 form gets flow information and scope id 0.
  constexpr SocketAddr(IpAddr ip, std::uint16_t port) noexcept
      : SocketAddr(ip.is_ipv4() ? SocketAddr(SocketAddrV4(ip.v4(), port)) : SocketAddr(SocketAddrV6(ip.v6(), port))) {}
  static constexpr SocketAddr V4(SocketAddrV4 a) noexcept { return SocketAddr(a); }
  static constexpr SocketAddr V6(SocketAddrV6 a) noexcept { return SocketAddr(a); }

  // The IPv4 form when the whole text is one; otherwise the IPv6 form.
  // Error: AddrKind::Socket.
  KELP_API static Result<SocketAddr, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<SocketAddr, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr Tag tag() const noexcept { return tag_; }
  constexpr bool is_ipv4() const noexcept { return tag_ == Tag::V4; }
  constexpr bool is_ipv6() const noexcept { return tag_ == Tag::V6; }
  // The address of the variant; the caller has tested is_ipv4() / is_ipv6().
  constexpr const SocketAddrV4& v4() const noexcept { return v4_; }
  constexpr const SocketAddrV6& v6() const noexcept { return v6_; }

  constexpr IpAddr ip() const noexcept { return is_ipv4() ? IpAddr(v4_.ip()) : IpAddr(v6_.ip()); }
  constexpr std::uint16_t port() const noexcept { return is_ipv4() ? v4_.port() : v6_.port(); }
  constexpr void set_port(std::uint16_t port) noexcept {
    if (is_ipv4()) v4_.set_port(port);
    else v6_.set_port(port);
  }
  // Replaces the address; a change of family keeps the port and resets the
  // IPv6 flow information and scope id to 0.
  constexpr void set_ip(IpAddr ip) noexcept { *this = SocketAddr(ip, port()); }

  friend constexpr bool operator==(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.tag_ != b.tag_) return false;
    return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
  }
  friend constexpr std::strong_ordering operator<=>(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.tag_ != b.tag_) return a.tag_ <=> b.tag_;
    return a.is_ipv4() ? a.v4_ <=> b.v4_ : a.v6_ <=> b.v6_;
  }

 private:
  Tag tag_;
  union {
    SocketAddrV4 v4_;
    SocketAddrV6 v6_;
  };
};

static_assert(sizeof(SocketAddr) == 32 && alignof(SocketAddr) == 4);
static_assert(std::is_trivially_copyable_v<SocketAddr>);

namespace detail {
KELP_API fmt::Result display_socket_v4(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_socket_v6(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_socket(const void* value, fmt::Formatter& f);
}  // namespace detail

}  // namespace kelp::net

namespace kelp::fmt {
template <> struct Display<net::SocketAddrV4> { static constexpr RenderFn erased = &net::detail::display_socket_v4; };
template <> struct Debug<net::SocketAddrV4> { static constexpr RenderFn erased = &net::detail::display_socket_v4; };
template <> struct Display<net::SocketAddrV6> { static constexpr RenderFn erased = &net::detail::display_socket_v6; };
template <> struct Debug<net::SocketAddrV6> { static constexpr RenderFn erased = &net::detail::display_socket_v6; };
template <> struct Display<net::SocketAddr> { static constexpr RenderFn erased = &net::detail::display_socket; };
template <> struct Debug<net::SocketAddr> { static constexpr RenderFn erased = &net::detail::display_socket; };
}  // namespace kelp::fmt

template <> struct std::hash<kelp::net::SocketAddrV4> {
  std::size_t operator()(const kelp::net::SocketAddrV4& a) const noexcept {
    return kelp::net::detail::hash_mix(std::hash<kelp::net::Ipv4Addr>{}(a.ip()), a.port());
  }
};
template <> struct std::hash<kelp::net::SocketAddrV6> {
  std::size_t operator()(const kelp::net::SocketAddrV6& a) const noexcept {
    std::uint64_t rest = (std::uint64_t{a.flowinfo()} << 32 | a.scope_id()) ^ (std::uint64_t{a.port()} << 48);
    return kelp::net::detail::hash_mix(std::hash<kelp::net::Ipv6Addr>{}(a.ip()), rest);
  }
};
template <> struct std::hash<kelp::net::SocketAddr> {
  std::size_t operator()(const kelp::net::SocketAddr& a) const noexcept {
    return a.is_ipv4() ? std::hash<kelp::net::SocketAddrV4>{}(a.v4()) : std::hash<kelp::net::SocketAddrV6>{}(a.v6());
  }
};

#include <kelp/detail/epilogue.hpp>
