/*
 * Checks how socket addresses are read from text, printed, compared and hashed. The grammar tests
 * run tables of texts through from_str and compare either the parsed parts or the error kind and
 * message, and the remaining tests build addresses directly or parse a few examples. Printing goes
 * through show, so the expected strings fix the exact text that the formatter writes. The tests
 * share no state, and the random comparison with the C library's conversions is done elsewhere, so
 * each row here pins one deliberate edge of the grammar.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include <kelp/net/addr_parse_error.hpp>
#include <kelp/net/display_buffer.hpp>
#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>
#include <kelp/net/sockaddr_interop.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace {

using kelp::net::AddrKind;
using kelp::net::IpAddr;
using kelp::net::Ipv4Addr;
using kelp::net::Ipv6Addr;
using kelp::net::SocketAddr;
using kelp::net::SocketAddrV4;
using kelp::net::SocketAddrV6;

std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

template <class T>
std::string show(const T& v) { return str(kelp::format("{}", v)); }

TEST(SocketAddrV4, Grammar) {
  struct Case {
    std::string_view text;
    bool ok;
    std::uint16_t port;
  };
  static constexpr Case CASES[] = {
      {"1.2.3.4:80", true, 80},      {"1.2.3.4:0080", true, 80},    {"1.2.3.4:0", true, 0},
      {"1.2.3.4:65535", true, 65535}, {"1.2.3.4:000000000000001", true, 1},
      {"1.2.3.4:65536", false, 0},   {"1.2.3.4:", false, 0},        {"1.2.3.4", false, 0},
      {"1.2.3.4:+80", false, 0},     {"1.2.3.4:80 ", false, 0},     {"1.2.3.4::80", false, 0},
      {"01.2.3.4:80", false, 0},     {"[1.2.3.4]:80", false, 0},    {":80", false, 0},
      {"1.2.3.4:99999999999999999999", false, 0},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    auto r = SocketAddrV4::from_str(c.text);
    ASSERT_EQ(r.is_ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value(), SocketAddrV4(Ipv4Addr(1, 2, 3, 4), c.port));
    } else {
      // The error names the kind of address that was asked for, not the part that failed, so a bad
      // octet and a bad port give the same message.
      EXPECT_EQ(r.error().kind(), AddrKind::SocketV4);
      EXPECT_EQ(show(r.error()), "invalid IPv4 socket address syntax");
    }
  }
}

TEST(SocketAddrV6, Grammar) {
  struct Case {
    std::string_view text;
    bool ok;
    std::uint32_t scope_id;
    std::uint16_t port;
    std::string_view shown;
  };
  // The scope id is a decimal number that must fit 32 bits: 4294967295 passes, 4294967296 fails,
  // and an interface name such as eth0 is refused. Leading zeros are dropped when printing, and a
  // scope of 0 is left out, so "%0007" comes back as "%7" and "%0" disappears.
  static constexpr Case CASES[] = {
      {"[::1]:80", true, 0, 80, "[::1]:80"},
      {"[::1%0007]:80", true, 7, 80, "[::1%7]:80"},
      {"[::1%0]:80", true, 0, 80, "[::1]:80"},
      {"[::1%4294967295]:65535", true, 4294967295u, 65535, "[::1%4294967295]:65535"},
      {"[::1]:00080", true, 0, 80, "[::1]:80"},
      {"[::1]", false, 0, 0, ""},
      {"[::1]:", false, 0, 0, ""},
      {"[::1%]:80", false, 0, 0, ""},
      {"[::1%4294967296]:80", false, 0, 0, ""},
      {"[::1%eth0]:80", false, 0, 0, ""},
      {"[::1]:65536", false, 0, 0, ""},
      {"::1:80", false, 0, 0, ""},
      {"[::1]80", false, 0, 0, ""},
      {"[::1] :80", false, 0, 0, ""},
      {"[1.2.3.4]:80", false, 0, 0, ""},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    auto r = SocketAddrV6::from_str(c.text);
    ASSERT_EQ(r.is_ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r.value().ip(), Ipv6Addr::LOCALHOST);
      EXPECT_EQ(r.value().scope_id(), c.scope_id);
      EXPECT_EQ(r.value().port(), c.port);
      EXPECT_EQ(r.value().flowinfo(), 0u);
      // The shown text may differ from the input, since several spellings lead to one value.
      EXPECT_EQ(show(r.value()), c.shown);
    } else {
      EXPECT_EQ(r.error().kind(), AddrKind::SocketV6);
      EXPECT_EQ(show(r.error()), "invalid IPv6 socket address syntax");
    }
  }
}

TEST(SocketAddr, PicksTheFamily) {
  auto a = SocketAddr::from_str("10.0.0.1:443");
  ASSERT_TRUE(a.is_ok());
  EXPECT_TRUE(a.value().is_ipv4());
  EXPECT_EQ(a.value().ip(), IpAddr(Ipv4Addr(10, 0, 0, 1)));
  EXPECT_EQ(a.value().port(), 443);
  auto b = SocketAddr::from_str("[fe80::1%2]:8080");
  ASSERT_TRUE(b.is_ok());
  EXPECT_TRUE(b.value().is_ipv6());
  EXPECT_EQ(b.value().v6().scope_id(), 2u);
  EXPECT_EQ(show(b.value()), "[fe80::1%2]:8080");
  // "::1:80" is a valid IPv6 address by itself, but without brackets nothing marks where a port
  // would begin. Failures of either family give the same general message here, unlike the
  // family-specific parsers.
  for (std::string_view bad : {"10.0.0.1:443x", "10.0.0.1", "[::1]", "::1:80", "", "10.0.0.1:70000"}) {
    SCOPED_TRACE(bad);
    auto r = SocketAddr::from_str(bad);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(show(r.error()), "invalid socket address syntax");
  }
}

TEST(SocketAddr, TextForms) {
  EXPECT_EQ(show(SocketAddrV4(Ipv4Addr(255, 255, 255, 255), 65535)), "255.255.255.255:65535");
  EXPECT_EQ(show(SocketAddrV4(Ipv4Addr(), 0)), "0.0.0.0:0");
  // Flow information is never shown.
  EXPECT_EQ(show(SocketAddrV6(Ipv6Addr::LOCALHOST, 80, 0x12345, 0)), "[::1]:80");
  // The groups 0x102 and 0x304 hold the bytes 1, 2, 3, 4, and the ffff group before them makes the
  // address IPv4-mapped, hence the dotted quad. The scope id follows it inside the brackets.
  EXPECT_EQ(show(SocketAddrV6(Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x102, 0x304), 1, 0, 9)), "[::ffff:1.2.3.4%9]:1");
  // The longest text fits: 58 bytes.
  SocketAddrV6 longest(Ipv6Addr(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff), 65535, 0,
                       4294967295u);
  EXPECT_EQ(show(longest), "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4294967295]:65535");
  // 58 is 1 for the bracket, 39 for the address, 1 for the percent sign, 10 for the scope id, 2
  // for "]:" and 5 for the port.
  EXPECT_EQ(show(longest).size(), 58u);
  EXPECT_EQ(str(kelp::format("{:?}", SocketAddr(longest))), show(longest));
  // Width applies to the whole text, not to the address or port alone: ten characters get 14
  // spaces to reach 24, and below, eight characters get two dashes on each side to reach 12.
  EXPECT_EQ(str(kelp::format("{:>24}", SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80))), "              1.2.3.4:80");
  EXPECT_EQ(str(kelp::format("{:-^12}", SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 80)))), "--[::1]:80--");
}

TEST(SocketAddr, AccessorsOrderingHash) {
  SocketAddr a(IpAddr(Ipv4Addr(1, 2, 3, 4)), 80);
  EXPECT_EQ(a, SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80)));
  a.set_port(81);
  EXPECT_EQ(a.port(), 81);
  // Setting an address of the other family switches the whole value to IPv6. The port 81 must
  // survive the switch, and the scope id starts at 0.
  a.set_ip(IpAddr(Ipv6Addr::LOCALHOST));
  ASSERT_TRUE(a.is_ipv6());
  EXPECT_EQ(a.port(), 81);
  EXPECT_EQ(a.v6().scope_id(), 0u);

  SocketAddrV6 s(Ipv6Addr::LOCALHOST, 1);
  s.set_flowinfo(7);
  s.set_scope_id(3);
  EXPECT_EQ(s.flowinfo(), 7u);
  // Address and port are equal here, so the inequality must come from the flow information and
  // scope id.
  EXPECT_NE(s, SocketAddrV6(Ipv6Addr::LOCALHOST, 1));

  // Address first, then port, flow information and scope id.
  EXPECT_LT(SocketAddrV4(Ipv4Addr(1, 1, 1, 1), 9), SocketAddrV4(Ipv4Addr(1, 1, 1, 2), 1));
  // The larger fields on the left must not matter, because port 1 against 2 has already decided.
  // The next line does the same for flow information over scope id.
  EXPECT_LT(SocketAddrV6(Ipv6Addr::LOCALHOST, 1, 9, 9), SocketAddrV6(Ipv6Addr::LOCALHOST, 2, 0, 0));
  EXPECT_LT(SocketAddrV6(Ipv6Addr::LOCALHOST, 1, 1, 9), SocketAddrV6(Ipv6Addr::LOCALHOST, 1, 2, 0));
  // Family comes before everything else: even the highest IPv4 address and port sort below a
  // default IPv6 one.
  EXPECT_LT(SocketAddr(SocketAddrV4(Ipv4Addr::BROADCAST, 65535)), SocketAddr(SocketAddrV6()));

  // The first and last entries are equal, so four insertions leave three elements; this needs
  // equal addresses to hash equally.
  std::unordered_set<SocketAddr> set{SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80)),
                                     SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 81)),
                                     SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 80)),
                                     SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 80))};
  EXPECT_EQ(set.size(), 3u);
}

}  // namespace
