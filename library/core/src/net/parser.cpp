// The address parser: one recursive-descent reader over bytes shared by every
// address type. Each read either succeeds and advances the cursor, or fails
// and leaves the cursor where that read started.
#include <array>
#include <cstdint>
#include <limits>

#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>

namespace kelp::net {
namespace {

// The value of `c` as a digit of `radix` (10 or 16), or 0xff when it is none.
template <unsigned radix>
inline unsigned digit_value(std::uint8_t c) noexcept {
  unsigned d = static_cast<unsigned>(c) - '0';
  if (d < 10) return d;
  if constexpr (radix == 16) {
    unsigned h = (static_cast<unsigned>(c) | 0x20) - 'a';
    if (h < 6) return h + 10;
  }
  return 0xff;
}

constexpr auto HEX_VALUE = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& x : t) x = 0xff;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}();

class Parser {
 public:
  explicit Parser(std::span<const std::uint8_t> text) noexcept : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const noexcept { return p_ == end_; }

  bool read_given_char(std::uint8_t c) noexcept {
    if (p_ != end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  // Digits of `radix`, at least one and at most `max_digits` (0: no limit),
  // whose value fits T. Without `allow_zero_prefix`, a number of two or more
  // digits must not begin with '0'.
  template <unsigned radix, unsigned max_digits, bool allow_zero_prefix, class T>
  bool read_number(T& out) noexcept {
    const std::uint8_t* start = p_;
    std::uint64_t value = 0;
    unsigned count = 0;
    while (p_ != end_) {
      unsigned d = digit_value<radix>(*p_);
      if (d >= radix) break;
      value = value * radix + d;
      ++count;
      if (value > std::numeric_limits<T>::max() || (max_digits != 0 && count > max_digits)) {
        p_ = start;
        return false;
      }
      ++p_;
    }
    if (count == 0 || (!allow_zero_prefix && count > 1 && *start == '0')) {
      p_ = start;
      return false;
    }
    out = static_cast<T>(value);
    return true;
  }

  bool read_ipv4_addr(std::uint8_t (&octets)[4]) noexcept {
    const std::uint8_t* start = p_;
    for (int i = 0; i < 4; ++i) {
      if ((i > 0 && !read_given_char('.')) || !read_octet(octets[i])) {
        p_ = start;
        return false;
      }
    }
    return true;
  }

  bool read_ipv6_addr(std::uint16_t (&groups)[8]) noexcept {
    const std::uint8_t* start = p_;
    bool head_ipv4 = false;
    int head = read_groups(groups, 8, head_ipv4);
    if (head == 8) return true;
    // "::" always stands for at least one zero group, hence the limit.
    if (head_ipv4 || !read_given_char(':') || !read_given_char(':')) {
      p_ = start;
      return false;
    }
    std::uint16_t tail[7];
    bool tail_ipv4 = false;
    int tail_len = read_groups(tail, 7 - head, tail_ipv4);
    for (int i = head; i < 8 - tail_len; ++i) groups[i] = 0;
    for (int i = 0; i < tail_len; ++i) groups[8 - tail_len + i] = tail[i];
    return true;
  }

  bool read_port(std::uint16_t& port) noexcept {
    const std::uint8_t* start = p_;
    if (read_given_char(':') && read_number<10, 0, true>(port)) return true;
    p_ = start;
    return false;
  }

  bool read_socket_addr_v4(SocketAddrV4& out) noexcept {
    const std::uint8_t* start = p_;
    std::uint8_t o[4];
    std::uint16_t port;
    if (read_ipv4_addr(o) && read_port(port)) {
      out = SocketAddrV4(Ipv4Addr(o[0], o[1], o[2], o[3]), port);
      return true;
    }
    p_ = start;
    return false;
  }

  bool read_socket_addr_v6(SocketAddrV6& out) noexcept {
    const std::uint8_t* start = p_;
    std::uint16_t g[8];
    std::uint32_t scope_id = 0;
    std::uint16_t port;
    if (read_given_char('[') && read_ipv6_addr(g) && read_scope_id(scope_id) && read_given_char(']') &&
        read_port(port)) {
      out = SocketAddrV6(to_ipv6(g), port, 0, scope_id);
      return true;
    }
    p_ = start;
    return false;
  }

  // read_number<10, 3, false> for an octet, unrolled: it is the hot path.
  bool read_octet(std::uint8_t& out) noexcept {
    if (p_ == end_) return false;
    unsigned v = static_cast<unsigned>(*p_) - '0';
    if (v >= 10) return false;
    const std::uint8_t* q = p_ + 1;
    if (q != end_ && static_cast<unsigned>(*q) - '0' < 10) {
      if (v == 0) return false;
      v = v * 10 + (static_cast<unsigned>(*q++) - '0');
      if (q != end_ && static_cast<unsigned>(*q) - '0' < 10) {
        v = v * 10 + (static_cast<unsigned>(*q++) - '0');
        if (v > 255 || (q != end_ && static_cast<unsigned>(*q) - '0' < 10)) return false;
      }
    }
    p_ = q;
    out = static_cast<std::uint8_t>(v);
    return true;
  }

  static Ipv6Addr to_ipv6(const std::uint16_t (&g)[8]) noexcept {
    return Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
  }

 private:
  // Optional: '%' and a decimal scope id. Succeeds without reading when
  // there is none.
  bool read_scope_id(std::uint32_t& scope_id) noexcept {
    const std::uint8_t* start = p_;
    if (read_given_char('%') && read_number<10, 0, true>(scope_id)) return true;
    p_ = start;
    return true;
  }

  // read_number<16, 4, true> for a group, with a table for the digits.
  bool read_group(std::uint16_t& out) noexcept {
    const std::uint8_t* q = p_;
    unsigned v = 0;
    int n = 0;
    while (q != end_) {
      unsigned d = HEX_VALUE[*q];
      if (d >= 16) break;
      if (n == 4) return false;
      v = (v << 4) | d;
      ++n;
      ++q;
    }
    if (n == 0) return false;
    p_ = q;
    out = static_cast<std::uint16_t>(v);
    return true;
  }

  // Up to `limit` groups separated by ':'. Wherever two groups are still
  // free an IPv4 address is tried first; it fills them and ends the reading.
  // An IPv4 address can only begin where a group would be read and then
  // followed by '.', so the group is read first and the IPv4 attempt made
  // only then; the outcome is the same.
  int read_groups(std::uint16_t* groups, int limit, bool& ipv4) noexcept {
    for (int i = 0; i < limit; ++i) {
      const std::uint8_t* before = p_;
      if (i > 0 && !read_given_char(':')) return i;
      const std::uint8_t* group_start = p_;
      if (!read_group(groups[i])) {
        p_ = before;
        return i;
      }
      if (i < limit - 1 && p_ != end_ && *p_ == '.') {
        const std::uint8_t* after_group = p_;
        p_ = group_start;
        std::uint8_t o[4];
        if (read_ipv4_addr(o)) {
          groups[i] = static_cast<std::uint16_t>(o[0] << 8 | o[1]);
          groups[i + 1] = static_cast<std::uint16_t>(o[2] << 8 | o[3]);
          ipv4 = true;
          return i + 2;
        }
        p_ = after_group;
      }
    }
    return limit;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

}  // namespace

Result<Ipv4Addr, AddrParseError> Ipv4Addr::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  if (text.size() > 15) return Err(AddrParseError(AddrKind::Ipv4));
  Parser p(text);
  std::uint8_t o[4];
  if (p.read_ipv4_addr(o) && p.at_end()) return Ipv4Addr(o[0], o[1], o[2], o[3]);
  return Err(AddrParseError(AddrKind::Ipv4));
}

Result<Ipv6Addr, AddrParseError> Ipv6Addr::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  Parser p(text);
  std::uint16_t g[8];
  if (p.read_ipv6_addr(g) && p.at_end()) return Parser::to_ipv6(g);
  return Err(AddrParseError(AddrKind::Ipv6));
}

Result<IpAddr, AddrParseError> IpAddr::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  Parser p(text);
  std::uint8_t o[4];
  if (p.read_ipv4_addr(o)) {
    if (p.at_end()) return IpAddr(Ipv4Addr(o[0], o[1], o[2], o[3]));
    return Err(AddrParseError(AddrKind::Ip));
  }
  std::uint16_t g[8];
  if (p.read_ipv6_addr(g) && p.at_end()) return IpAddr(Parser::to_ipv6(g));
  return Err(AddrParseError(AddrKind::Ip));
}

Result<SocketAddrV4, AddrParseError> SocketAddrV4::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  Parser p(text);
  SocketAddrV4 a;
  if (p.read_socket_addr_v4(a) && p.at_end()) return a;
  return Err(AddrParseError(AddrKind::SocketV4));
}

Result<SocketAddrV6, AddrParseError> SocketAddrV6::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  Parser p(text);
  SocketAddrV6 a;
  if (p.read_socket_addr_v6(a) && p.at_end()) return a;
  return Err(AddrParseError(AddrKind::SocketV6));
}

Result<SocketAddr, AddrParseError> SocketAddr::parse_ascii(std::span<const std::uint8_t> text) noexcept {
  Parser p(text);
  SocketAddrV4 a4;
  if (p.read_socket_addr_v4(a4)) {
    if (p.at_end()) return SocketAddr(a4);
    return Err(AddrParseError(AddrKind::Socket));
  }
  SocketAddrV6 a6;
  if (p.read_socket_addr_v6(a6) && p.at_end()) return SocketAddr(a6);
  return Err(AddrParseError(AddrKind::Socket));
}

}  // namespace kelp::net
