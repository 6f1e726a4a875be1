// IP addresses: kelp::net::Ipv4Addr, Ipv6Addr and IpAddr (either of them).
//
//   using kelp::net::Ipv4Addr;
//   auto r = Ipv4Addr::from_str("192.168.0.1");
//   bool private_ = r.is_ok() && r.value().is_private();  // true
//   kelp::String s = kelp::format("{}", kelp::net::Ipv6Addr(0x2001, 0xdb8, 0, 0, 0, 0, 0, 1));  // 2001:db8::1
//
// Values are octets in network order (most significant first); they compare
// as the numbers they are, hash with std::hash and render with Display
// (`{}`; Debug `{:?}` gives the same text). The text forms:
//   Ipv4Addr  dotted decimal, "1.2.3.4"
//   Ipv6Addr  lower-case hexadecimal groups, the longest run of two or more
//             zero groups (the first of equal runs) written "::", and
//             "::ffff:a.b.c.d" for IPv4-mapped addresses
// Width, fill and precision apply to the whole text.
//
// Parsing accepts exactly these forms and nothing around them (no white
// space, no sign); see parse_ascii. Errors are AddrParseError of the kind
// parsed.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/net/addr_parse_error.hpp>
#include <kelp/num/int_traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>

namespace kelp::net {

class Ipv6Addr;

// An IPv4 address: four octets, most significant first.
class Ipv4Addr {
 public:
  constexpr Ipv4Addr() noexcept : octets_{} {}
  constexpr Ipv4Addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept
      : octets_{a, b, c, d} {}
  explicit constexpr Ipv4Addr(std::array<std::uint8_t, 4> octets) noexcept : octets_(octets) {}
  // From the address as a number in host order: 0x7f000001 is 127.0.0.1.
  static constexpr Ipv4Addr from_bits(std::uint32_t bits) noexcept {
    return Ipv4Addr(static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                    static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits));
  }
  static constexpr Ipv4Addr from_octets(std::array<std::uint8_t, 4> octets) noexcept {
    return Ipv4Addr(octets);
  }

  static const Ipv4Addr LOCALHOST;    // 127.0.0.1
  static const Ipv4Addr UNSPECIFIED;  // 0.0.0.0
  static const Ipv4Addr BROADCAST;    // 255.255.255.255

  // Parses dotted decimal: four numbers of 0 to 255 without leading zeros,
  // separated by '.'. Inputs longer than 15 bytes fail at once.
  // Error: AddrKind::Ipv4.
  KELP_API static Result<Ipv4Addr, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<Ipv4Addr, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr std::array<std::uint8_t, 4> octets() const noexcept { return octets_; }
  constexpr std::uint32_t to_bits() const noexcept {
    return (std::uint32_t{octets_[0]} << 24) | (std::uint32_t{octets_[1]} << 16) |
           (std::uint32_t{octets_[2]} << 8) | std::uint32_t{octets_[3]};
  }

  // 0.0.0.0
  constexpr bool is_unspecified() const noexcept { return to_bits() == 0; }
  // 127.0.0.0/8
  constexpr bool is_loopback() const noexcept { return octets_[0] == 127; }
  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16 (RFC 1918)
  constexpr bool is_private() const noexcept {
    return octets_[0] == 10 || (octets_[0] == 172 && (octets_[1] & 0xf0) == 16) ||
           (octets_[0] == 192 && octets_[1] == 168);
  }
  // 169.254.0.0/16 (RFC 3927)
  constexpr bool is_link_local() const noexcept { return octets_[0] == 169 && octets_[1] == 254; }
  // 224.0.0.0/4
  constexpr bool is_multicast() const noexcept { return (octets_[0] & 0xf0) == 224; }
  // 255.255.255.255
  constexpr bool is_broadcast() const noexcept { return to_bits() == 0xffffffff; }
  // 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24 (RFC 5737)
  constexpr bool is_documentation() const noexcept {
    std::uint32_t net24 = to_bits() >> 8;
    return net24 == 0xc00002 || net24 == 0xc63364 || net24 == 0xcb0071;
  }
  // 100.64.0.0/10, carrier-grade NAT (RFC 6598)
  constexpr bool is_shared() const noexcept { return octets_[0] == 100 && (octets_[1] & 0xc0) == 64; }
  // 198.18.0.0/15 (RFC 2544)
  constexpr bool is_benchmarking() const noexcept { return octets_[0] == 198 && (octets_[1] & 0xfe) == 18; }
  // 240.0.0.0/4 except the broadcast address
  constexpr bool is_reserved() const noexcept { return (octets_[0] & 0xf0) == 240 && !is_broadcast(); }
  // Not in any special-purpose range above, nor in 0.0.0.0/8 or 192.0.0.0/24
  // (whose .9 and .10 are globally routable anycast, RFC 7723 / 8155).
  constexpr bool is_global() const noexcept {
    if (octets_[0] == 0) return false;
    if (octets_[0] == 192 && octets_[1] == 0 && octets_[2] == 0) return octets_[3] == 9 || octets_[3] == 10;
    return !is_private() && !is_loopback() && !is_link_local() && !is_broadcast() && !is_documentation() &&
           !is_shared() && !is_benchmarking() && !is_reserved();
  }

  // ::a.b.c.d (deprecated IPv4-compatible form)
  constexpr Ipv6Addr to_ipv6_compatible() const noexcept;
  // ::ffff:a.b.c.d
  constexpr Ipv6Addr to_ipv6_mapped() const noexcept;

  constexpr Ipv4Addr& operator&=(const Ipv4Addr& o) noexcept {
    for (std::size_t i = 0; i < 4; ++i) octets_[i] &= o.octets_[i];
    return *this;
  }
  constexpr Ipv4Addr& operator|=(const Ipv4Addr& o) noexcept {
    for (std::size_t i = 0; i < 4; ++i) octets_[i] |= o.octets_[i];
    return *this;
  }
  friend constexpr Ipv4Addr operator&(Ipv4Addr a, const Ipv4Addr& b) noexcept { return a &= b; }
  friend constexpr Ipv4Addr operator|(Ipv4Addr a, const Ipv4Addr& b) noexcept { return a |= b; }
  friend constexpr Ipv4Addr operator~(const Ipv4Addr& a) noexcept { return from_bits(~a.to_bits()); }

  friend constexpr bool operator==(const Ipv4Addr&, const Ipv4Addr&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Ipv4Addr&, const Ipv4Addr&) noexcept = default;

 private:
  std::array<std::uint8_t, 4> octets_;
};

static_assert(sizeof(Ipv4Addr) == 4 && alignof(Ipv4Addr) == 1);
static_assert(std::is_trivially_copyable_v<Ipv4Addr>);

inline constexpr Ipv4Addr Ipv4Addr::LOCALHOST{127, 0, 0, 1};
inline constexpr Ipv4Addr Ipv4Addr::UNSPECIFIED{0, 0, 0, 0};
inline constexpr Ipv4Addr Ipv4Addr::BROADCAST{255, 255, 255, 255};

// An IPv6 address: sixteen octets in network order, seen as eight 16-bit
// groups (segments), the first from octets 0 and 1.
class Ipv6Addr {
 public:
  constexpr Ipv6Addr() noexcept : octets_{} {}
  constexpr Ipv6Addr(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint16_t e,
                     std::uint16_t f, std::uint16_t g, std::uint16_t h) noexcept
      : Ipv6Addr(std::array<std::uint16_t, 8>{a, b, c, d, e, f, g, h}) {}
  explicit constexpr Ipv6Addr(std::array<std::uint8_t, 16> octets) noexcept : octets_(octets) {}
  explicit constexpr Ipv6Addr(std::array<std::uint16_t, 8> segments) noexcept : octets_{} {
    for (std::size_t i = 0; i < 8; ++i) {
      octets_[2 * i] = static_cast<std::uint8_t>(segments[i] >> 8);
      octets_[2 * i + 1] = static_cast<std::uint8_t>(segments[i]);
    }
  }
  // From the address as a number in host order: 1 is ::1.
  static constexpr Ipv6Addr from_bits(num::u128 bits) noexcept {
    std::array<std::uint8_t, 16> o{};
    for (std::size_t i = 0; i < 16; ++i) o[i] = static_cast<std::uint8_t>(bits >> (8 * (15 - i)));
    return Ipv6Addr(o);
  }
  static constexpr Ipv6Addr from_octets(std::array<std::uint8_t, 16> octets) noexcept {
    return Ipv6Addr(octets);
  }
  static constexpr Ipv6Addr from_segments(std::array<std::uint16_t, 8> segments) noexcept {
    return Ipv6Addr(segments);
  }

  static const Ipv6Addr LOCALHOST;    // ::1
  static const Ipv6Addr UNSPECIFIED;  // ::

  // Parses up to eight hexadecimal groups of at most four digits separated
  // by ':', at most one "::" standing for one or more zero groups, and an
  // optional dotted IPv4 address as the last two groups.
  // Error: AddrKind::Ipv6.
  KELP_API static Result<Ipv6Addr, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<Ipv6Addr, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr std::array<std::uint8_t, 16> octets() const noexcept { return octets_; }
  constexpr std::array<std::uint16_t, 8> segments() const noexcept {
    std::array<std::uint16_t, 8> s{};
    for (std::size_t i = 0; i < 8; ++i) s[i] = segment(i);
    return s;
  }
  constexpr std::uint16_t segment(std::size_t i) const noexcept {
    return static_cast<std::uint16_t>((octets_[2 * i] << 8) | octets_[2 * i + 1]);
  }
  constexpr num::u128 to_bits() const noexcept {
    num::u128 v = 0;
    for (std::uint8_t o : octets_) v = (v << 8) | o;
    return v;
  }

  // ::
  constexpr bool is_unspecified() const noexcept { return to_bits() == 0; }
  // ::1
  constexpr bool is_loopback() const noexcept { return to_bits() == 1; }
  // ff00::/8
  constexpr bool is_multicast() const noexcept { return octets_[0] == 0xff; }
  // fc00::/7 (RFC 4193)
  constexpr bool is_unique_local() const noexcept { return (octets_[0] & 0xfe) == 0xfc; }
  // fe80::/10
  constexpr bool is_unicast_link_local() const noexcept {
    return octets_[0] == 0xfe && (octets_[1] & 0xc0) == 0x80;
  }
  // 2001:db8::/32 (RFC 3849) and 3fff::/20 (RFC 9637)
  constexpr bool is_documentation() const noexcept {
    return (segment(0) == 0x2001 && segment(1) == 0xdb8) || (segment(0) == 0x3fff && segment(1) < 0x1000);
  }
  // 2001:2::/48 (RFC 5180)
  constexpr bool is_benchmarking() const noexcept {
    return segment(0) == 0x2001 && segment(1) == 2 && segment(2) == 0;
  }
  // ::ffff:0:0/96
  constexpr bool is_ipv4_mapped() const noexcept {
    return (to_bits() >> 32) == 0xffff;
  }
  constexpr bool is_unicast() const noexcept { return !is_multicast(); }
  // Multicast with global scope, or unicast outside the special-purpose
  // ranges above (unspecified, loopback, IPv4-mapped, discard-only 100::/64,
  // unique local, link local, documentation, benchmarking).
  constexpr bool is_global() const noexcept {
    if (is_multicast()) return (octets_[1] & 0x0f) == 0x0e;
    if (is_unspecified() || is_loopback() || is_ipv4_mapped()) return false;
    if (segment(0) == 0x100 && segment(1) == 0 && segment(2) == 0 && segment(3) == 0) return false;
    return !is_unique_local() && !is_unicast_link_local() && !is_documentation() && !is_benchmarking();
  }

  // The IPv4 address of an IPv4-mapped address (::ffff:a.b.c.d), else None.
  constexpr Option<Ipv4Addr> to_ipv4_mapped() const noexcept {
    if (!is_ipv4_mapped()) return None;
    return Some(Ipv4Addr(octets_[12], octets_[13], octets_[14], octets_[15]));
  }
  // The IPv4 address of an IPv4-mapped or IPv4-compatible (::a.b.c.d)
  // address, else None. ::1 gives 0.0.0.1.
  constexpr Option<Ipv4Addr> to_ipv4() const noexcept {
    num::u128 high = to_bits() >> 32;
    if (high != 0 && high != 0xffff) return None;
    return Some(Ipv4Addr(octets_[12], octets_[13], octets_[14], octets_[15]));
  }
  constexpr Ipv6Addr& operator&=(const Ipv6Addr& o) noexcept {
    for (std::size_t i = 0; i < 16; ++i) octets_[i] &= o.octets_[i];
    return *this;
  }
  constexpr Ipv6Addr& operator|=(const Ipv6Addr& o) noexcept {
    for (std::size_t i = 0; i < 16; ++i) octets_[i] |= o.octets_[i];
    return *this;
  }
  friend constexpr Ipv6Addr operator&(Ipv6Addr a, const Ipv6Addr& b) noexcept { return a &= b; }
  friend constexpr Ipv6Addr operator|(Ipv6Addr a, const Ipv6Addr& b) noexcept { return a |= b; }
  friend constexpr Ipv6Addr operator~(const Ipv6Addr& a) noexcept { return from_bits(~a.to_bits()); }

  friend constexpr bool operator==(const Ipv6Addr&, const Ipv6Addr&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Ipv6Addr&, const Ipv6Addr&) noexcept = default;

 private:
  std::array<std::uint8_t, 16> octets_;
};

static_assert(sizeof(Ipv6Addr) == 16 && alignof(Ipv6Addr) == 1);
static_assert(std::is_trivially_copyable_v<Ipv6Addr>);

inline constexpr Ipv6Addr Ipv6Addr::LOCALHOST{0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Ipv6Addr Ipv6Addr::UNSPECIFIED{0, 0, 0, 0, 0, 0, 0, 0};

constexpr Ipv6Addr Ipv4Addr::to_ipv6_compatible() const noexcept {
  return Ipv6Addr(std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, octets_[0], octets_[1],
                                                octets_[2], octets_[3]});
}
constexpr Ipv6Addr Ipv4Addr::to_ipv6_mapped() const noexcept {
  return Ipv6Addr(std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, octets_[0],
                                                octets_[1], octets_[2], octets_[3]});
}

// Either an IPv4 or an IPv6 address. Every IPv4 address orders before every
// IPv6 address.
class IpAddr {
 public:
  enum class Tag : std::uint8_t { V4 = 0, V6 = 1 };

  constexpr IpAddr() noexcept : tag_(Tag::V4), v4_() {}
  constexpr IpAddr(Ipv4Addr a) noexcept : tag_(Tag::V4), v4_(a) {}
  constexpr IpAddr(Ipv6Addr a) noexcept : tag_(Tag::V6), v6_(a) {}
  static constexpr IpAddr V4(Ipv4Addr a) noexcept { return IpAddr(a); }
  static constexpr IpAddr V6(Ipv6Addr a) noexcept { return IpAddr(a); }

  // Dotted decimal when the whole text is one; otherwise the IPv6 form.
  // Error: AddrKind::Ip.
  KELP_API static Result<IpAddr, AddrParseError> parse_ascii(std::span<const std::uint8_t> text) noexcept;
  static Result<IpAddr, AddrParseError> from_str(std::string_view text) noexcept {
    return parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  constexpr Tag tag() const noexcept { return tag_; }
  constexpr bool is_ipv4() const noexcept { return tag_ == Tag::V4; }
  constexpr bool is_ipv6() const noexcept { return tag_ == Tag::V6; }
  // The address of the variant; the caller has tested is_ipv4() / is_ipv6().
  constexpr const Ipv4Addr& v4() const noexcept { return v4_; }
  constexpr const Ipv6Addr& v6() const noexcept { return v6_; }

  constexpr bool is_unspecified() const noexcept { return is_ipv4() ? v4_.is_unspecified() : v6_.is_unspecified(); }
  constexpr bool is_loopback() const noexcept { return is_ipv4() ? v4_.is_loopback() : v6_.is_loopback(); }
  constexpr bool is_multicast() const noexcept { return is_ipv4() ? v4_.is_multicast() : v6_.is_multicast(); }
  constexpr bool is_documentation() const noexcept {
    return is_ipv4() ? v4_.is_documentation() : v6_.is_documentation();
  }
  constexpr bool is_benchmarking() const noexcept {
    return is_ipv4() ? v4_.is_benchmarking() : v6_.is_benchmarking();
  }
  constexpr bool is_global() const noexcept { return is_ipv4() ? v4_.is_global() : v6_.is_global(); }
  // An IPv4-mapped IPv6 address becomes its IPv4 address.
  constexpr IpAddr to_canonical() const noexcept {
    if (is_ipv6()) {
      if (auto m = v6_.to_ipv4_mapped(); m.is_some()) return IpAddr(*m);
    }
    return *this;
  }

  friend constexpr bool operator==(const IpAddr& a, const IpAddr& b) noexcept {
    if (a.tag_ != b.tag_) return false;
    return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
  }
  friend constexpr std::strong_ordering operator<=>(const IpAddr& a, const IpAddr& b) noexcept {
    if (a.tag_ != b.tag_) return a.tag_ <=> b.tag_;
    return a.is_ipv4() ? a.v4_ <=> b.v4_ : a.v6_ <=> b.v6_;
  }
  friend constexpr bool operator==(const IpAddr& a, const Ipv4Addr& b) noexcept { return a.is_ipv4() && a.v4_ == b; }
  friend constexpr bool operator==(const IpAddr& a, const Ipv6Addr& b) noexcept { return a.is_ipv6() && a.v6_ == b; }

 private:
  Tag tag_;
  union {
    Ipv4Addr v4_;
    Ipv6Addr v6_;
  };
};

static_assert(sizeof(IpAddr) == 17 && alignof(IpAddr) == 1);
static_assert(std::is_trivially_copyable_v<IpAddr>);

namespace detail {
// The text of an address into `out` (at least 15 / 39 bytes); returns its
// length.
KELP_API std::size_t write_ipv4(const Ipv4Addr& a, char* out) noexcept;
KELP_API std::size_t write_ipv6(const Ipv6Addr& a, char* out) noexcept;

KELP_API fmt::Result display_ipv4(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_ipv6(const void* value, fmt::Formatter& f);
KELP_API fmt::Result display_ip(const void* value, fmt::Formatter& f);

inline std::size_t hash_mix(std::size_t h, std::uint64_t v) noexcept {
  v ^= h + 0x9e3779b97f4a7c15ull + (v << 6) + (v >> 2);
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  return static_cast<std::size_t>(v);
}
}  // namespace detail

}  // namespace kelp::net

namespace kelp::fmt {
template <> struct Display<net::Ipv4Addr> { static constexpr RenderFn erased = &net::detail::display_ipv4; };
template <> struct Debug<net::Ipv4Addr> { static constexpr RenderFn erased = &net::detail::display_ipv4; };
template <> struct Display<net::Ipv6Addr> { static constexpr RenderFn erased = &net::detail::display_ipv6; };
template <> struct Debug<net::Ipv6Addr> { static constexpr RenderFn erased = &net::detail::display_ipv6; };
template <> struct Display<net::IpAddr> { static constexpr RenderFn erased = &net::detail::display_ip; };
template <> struct Debug<net::IpAddr> { static constexpr RenderFn erased = &net::detail::display_ip; };
}  // namespace kelp::fmt

template <> struct std::hash<kelp::net::Ipv4Addr> {
  std::size_t operator()(const kelp::net::Ipv4Addr& a) const noexcept {
    return kelp::net::detail::hash_mix(4, a.to_bits());
  }
};
template <> struct std::hash<kelp::net::Ipv6Addr> {
  std::size_t operator()(const kelp::net::Ipv6Addr& a) const noexcept {
    kelp::num::u128 b = a.to_bits();
    return kelp::net::detail::hash_mix(kelp::net::detail::hash_mix(6, static_cast<std::uint64_t>(b >> 64)),
                                       static_cast<std::uint64_t>(b));
  }
};
template <> struct std::hash<kelp::net::IpAddr> {
  std::size_t operator()(const kelp::net::IpAddr& a) const noexcept {
    return a.is_ipv4() ? std::hash<kelp::net::Ipv4Addr>{}(a.v4()) : std::hash<kelp::net::Ipv6Addr>{}(a.v6());
  }
};

#include <kelp/detail/epilogue.hpp>
