// Text forms of the address types and the parse error.
//
// Each address is rendered into a stack buffer of its longest text; with a
// width or precision that text then goes through Formatter::pad, otherwise
// it is written as it is.
#include <cstring>

#include <kelp/net/addr_parse_error.hpp>
#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>

namespace kelp::net {
namespace {

// The limits count characters only. No terminator is written, since the length travels separately
// as the distance between the start and the returned end pointer.
constexpr std::size_t IPV4_MAX = 15;         // 255.255.255.255
constexpr std::size_t IPV6_MAX = 39;         // eight groups of four digits
constexpr std::size_t SOCKET_V4_MAX = 21;    // IPv4, ':', 5-digit port
// The sum is 1 + 39 + 1 + 10 + 2 + 5 = 58. Any change to the text written by write_socket_v6_at
// must be matched here, because the writers do no bounds checks.
constexpr std::size_t SOCKET_V6_MAX = 58;    // '[', IPv6, '%', 10-digit scope, "]:", port

// Like the other writers, returns the position just past the last character, so calls can be
// chained. Leading zeros are left out: 7 gives "7" and 105 gives "105".
inline char* write_u8(std::uint8_t v, char* out) noexcept {
  if (v >= 100) {
    unsigned h = v / 100u, r = v % 100u;
    out[0] = static_cast<char>('0' + h);
    out[1] = static_cast<char>('0' + r / 10);
    out[2] = static_cast<char>('0' + r % 10);
    return out + 3;
  }
  if (v >= 10) {
    out[0] = static_cast<char>('0' + v / 10u);
    out[1] = static_cast<char>('0' + v % 10u);
    return out + 2;
  }
  out[0] = static_cast<char>('0' + v);
  return out + 1;
}

// Digits come out lowest first, so they are collected in tmp and copied back in reverse. Ten
// places hold the largest value, 4294967295.
inline char* write_u32(std::uint32_t v, char* out) noexcept {
  char tmp[10];
  int n = 0;
  // The body runs at least once, so zero is written as "0" and not as empty text.
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = tmp[--n];
  return out;
}

// Lower-case hexadecimal without leading zeros.
inline char* write_group(std::uint16_t v, char* out) noexcept {
  static constexpr char DIGITS[] = "0123456789abcdef";
  // A group of zero still counts as one nibble and gives "0"; 0x0db8 counts as three and gives
  // "db8".
  int nibbles = v >= 0x1000 ? 4 : v >= 0x100 ? 3 : v >= 0x10 ? 2 : 1;
  for (int i = nibbles - 1; i >= 0; --i) *out++ = DIGITS[(v >> (4 * i)) & 0xf];
  return out;
}

inline char* write_ipv4_at(const std::array<std::uint8_t, 4>& o, char* out) noexcept {
  out = write_u8(o[0], out);
  *out++ = '.';
  out = write_u8(o[1], out);
  *out++ = '.';
  out = write_u8(o[2], out);
  *out++ = '.';
  return write_u8(o[3], out);
}

char* write_ipv6_at(const Ipv6Addr& a, char* out) noexcept {
  std::array<std::uint16_t, 8> g = a.segments();
  // Must come before the search for zeros, which would otherwise print the last two groups in
  // hexadecimal. The dotted form needs at most 7 + 15 = 22 characters, well within IPV6_MAX.
  if (a.is_ipv4_mapped()) {
    std::memcpy(out, "::ffff:", 7);
    auto o = a.octets();
    return write_ipv4_at({o[12], o[13], o[14], o[15]}, out + 7);
  }
  // The longest run of zero groups; the first of equal runs.
  int best_start = 0, best_len = 0, run_start = 0, run_len = 0;
  for (int i = 0; i < 8; ++i) {
    if (g[i] == 0) {
      if (run_len == 0) run_start = i;
      // The strict comparison keeps the first of equal runs: 1:0:0:2:0:0:3:4 becomes 1::2:0:0:3:4.
      if (++run_len > best_len) {
        best_len = run_len;
        best_start = run_start;
      }
    } else {
      run_len = 0;
    }
  }
  // A lone zero group is not shortened, so 1:0:2:3:4:5:6:7 is written in full.
  if (best_len <= 1) {
    for (int i = 0; i < 8; ++i) {
      if (i > 0) *out++ = ':';
      out = write_group(g[i], out);
    }
    return out;
  }
  for (int i = 0; i < best_start; ++i) {
    if (i > 0) *out++ = ':';
    out = write_group(g[i], out);
  }
  *out++ = ':';
  *out++ = ':';
  // The "::" already separates the first group after the run, so only later groups get a colon.
  // When all eight groups are zero, both loops are empty and the text is just "::".
  for (int i = best_start + best_len; i < 8; ++i) {
    if (i > best_start + best_len) *out++ = ':';
    out = write_group(g[i], out);
  }
  return out;
}

char* write_socket_v4_at(const SocketAddrV4& a, char* out) noexcept {
  out = write_ipv4_at(a.ip().octets(), out);
  *out++ = ':';
  return write_u32(a.port(), out);
}

char* write_socket_v6_at(const SocketAddrV6& a, char* out) noexcept {
  *out++ = '[';
  out = write_ipv6_at(a.ip(), out);
  // A scope id of zero is not shown, which matches the parser: it yields zero when no '%' part is
  // present.
  if (a.scope_id() != 0) {
    *out++ = '%';
    out = write_u32(a.scope_id(), out);
  }
  *out++ = ']';
  *out++ = ':';
  return write_u32(a.port(), out);
}

fmt::Result emit(fmt::Formatter& f, const char* buf, std::size_t len) {
  // Unchecked construction holds because the writers above produce ASCII only.
  Str text = Str::from_utf8_unchecked(buf, len);
  if (f.width().is_some() || f.precision().is_some()) return f.pad(text);
  return f.write_str(text);
}

}  // namespace

namespace detail {

// The caller supplies the buffer and must leave room for IPV4_MAX characters; the result is the
// number written.
std::size_t write_ipv4(const Ipv4Addr& a, char* out) noexcept {
  return static_cast<std::size_t>(write_ipv4_at(a.octets(), out) - out);
}

std::size_t write_ipv6(const Ipv6Addr& a, char* out) noexcept {
  return static_cast<std::size_t>(write_ipv6_at(a, out) - out);
}

fmt::Result display_ipv4(const void* value, fmt::Formatter& f) {
  char buf[IPV4_MAX];
  return emit(f, buf, write_ipv4(*static_cast<const Ipv4Addr*>(value), buf));
}

fmt::Result display_ipv6(const void* value, fmt::Formatter& f) {
  char buf[IPV6_MAX];
  return emit(f, buf, write_ipv6(*static_cast<const Ipv6Addr*>(value), buf));
}

// The value pointer is type-erased, so each display function must be given exactly the type it
// casts to. Here the address of the held variant is passed on, not that of the IpAddr.
fmt::Result display_ip(const void* value, fmt::Formatter& f) {
  const auto& a = *static_cast<const IpAddr*>(value);
  return a.is_ipv4() ? display_ipv4(&a.v4(), f) : display_ipv6(&a.v6(), f);
}

fmt::Result display_socket_v4(const void* value, fmt::Formatter& f) {
  char buf[SOCKET_V4_MAX];
  char* end = write_socket_v4_at(*static_cast<const SocketAddrV4*>(value), buf);
  return emit(f, buf, static_cast<std::size_t>(end - buf));
}

fmt::Result display_socket_v6(const void* value, fmt::Formatter& f) {
  char buf[SOCKET_V6_MAX];
  char* end = write_socket_v6_at(*static_cast<const SocketAddrV6*>(value), buf);
  return emit(f, buf, static_cast<std::size_t>(end - buf));
}

fmt::Result display_socket(const void* value, fmt::Formatter& f) {
  const auto& a = *static_cast<const SocketAddr*>(value);
  return a.is_ipv4() ? display_socket_v4(&a.v4(), f) : display_socket_v6(&a.v6(), f);
}

fmt::Result display_addr_parse_error(const void* value, fmt::Formatter& f) {
  return f.pad(static_cast<const AddrParseError*>(value)->description());
}

fmt::Result debug_addr_parse_error(const void* value, fmt::Formatter& f) {
  // Indexed by the numeric value of the kind, so the order must follow the enumerators of
  // AddrKind. The lengths are written by hand and must match the literals.
  static constexpr Str NAMES[] = {
      Str::from_utf8_unchecked("AddrParseError(Ip)", 18),       Str::from_utf8_unchecked("AddrParseError(Ipv4)", 20),
      Str::from_utf8_unchecked("AddrParseError(Ipv6)", 20),     Str::from_utf8_unchecked("AddrParseError(Socket)", 22),
      Str::from_utf8_unchecked("AddrParseError(SocketV4)", 24), Str::from_utf8_unchecked("AddrParseError(SocketV6)", 24),
  };
  auto k = static_cast<std::size_t>(static_cast<const AddrParseError*>(value)->kind());
  // A kind outside the table falls back to the first name instead of reading past the end.
  return f.write_str(NAMES[k < 6 ? k : 0]);
}

}  // namespace detail

Str AddrParseError::description() const noexcept {
  switch (kind_) {
    case AddrKind::Ip: return Str::from_utf8_unchecked("invalid IP address syntax", 25);
    case AddrKind::Ipv4: return Str::from_utf8_unchecked("invalid IPv4 address syntax", 27);
    case AddrKind::Ipv6: return Str::from_utf8_unchecked("invalid IPv6 address syntax", 27);
    case AddrKind::Socket: return Str::from_utf8_unchecked("invalid socket address syntax", 29);
    case AddrKind::SocketV4: return Str::from_utf8_unchecked("invalid IPv4 socket address syntax", 34);
    case AddrKind::SocketV6: return Str::from_utf8_unchecked("invalid IPv6 socket address syntax", 34);
  }
  // Reached only when kind_ holds none of the listed enumerators. Leaving out a default case lets
  // the compiler warn when a new one is not handled.
  return Str::from_utf8_unchecked("invalid IP address syntax", 25);
}

}  // namespace kelp::net
