/*
 * Parses, prints, compares, classifies and converts IPv4 and IPv6 addresses, mostly by running
 * tables of cases with known results. Text goes in through from_str and comes out through
 * kelp::format, and the two are checked against each other: accepted IPv4 text must print back
 * unchanged, and each address in the IPv6 text table must parse back to itself. Small helpers turn
 * kelp::String into std::string for the comparisons. The classification tables also go in through
 * the parsers, so a parser failure shows up there as well. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <kelp/fmt/debug_containers.hpp>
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
using kelp::net::AddrParseError;
using kelp::net::IpAddr;
using kelp::net::Ipv4Addr;
using kelp::net::Ipv6Addr;

// The value types and their predicates work in constant expressions.
static_assert(Ipv4Addr(127, 0, 0, 1) == Ipv4Addr::LOCALHOST && Ipv4Addr::LOCALHOST.is_loopback());
static_assert(Ipv4Addr::from_bits(0xc0a80001).octets()[2] == 0);
// Any IPv6 address sorts after any IPv4 one, so even ::1 is greater than 255.255.255.255.
static_assert(IpAddr(Ipv6Addr::LOCALHOST).is_loopback() && IpAddr(Ipv6Addr::LOCALHOST) > IpAddr(Ipv4Addr::BROADCAST));
static_assert(Ipv4Addr(1, 2, 3, 4).to_ipv6_mapped().to_ipv4_mapped().unwrap_or(Ipv4Addr()) == Ipv4Addr(1, 2, 3, 4));
static_assert(kelp::net::SocketAddr(IpAddr(Ipv6Addr::LOCALHOST), 80).port() == 80);

std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }

// Gives the Display form; tests of the Debug form call kelp::format with {:?} themselves.
template <class T>
std::string show(const T& v) { return str(kelp::format("{}", v)); }

// For a row with ok set, text must be in the form the address prints, because it is compared with
// the output as well.
struct ParseCase {
  std::string_view text;
  bool ok;
};

TEST(Ipv4Addr, Grammar) {
  // Four decimal numbers up to 255, each without a leading zero, so "0" passes but "00" and "01"
  // do not. The whole input has to be used up: a space, a port or a prefix length after a good
  // address makes it an error.
  static constexpr ParseCase CASES[] = {
      {"1.2.3.4", true},       {"0.0.0.0", true},        {"255.255.255.255", true}, {"01.2.3.4", false},
      {"1.2.3.04", false},     {"1.2.3.00", false},      {"256.0.0.1", false},      {"1.2.3", false},
      {"1.2.3.4.5", false},    {"1.2.3.4 ", false},      {" 1.2.3.4", false},       {"+1.2.3.4", false},
      {"1.2.3.-4", false},     {"1..2.3", false},        {"1.2.3.4.", false},       {"", false},
      {"1.2.3.1000", false},   {"0x1.2.3.4", false},     {"1.2.3.4:80", false},     {"::1", false},
      {"000.0.0.0", false},    {"1.2.3.4/24", false},    {"1.2.3.4000000000000", false},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    auto r = Ipv4Addr::from_str(c.text);
    ASSERT_EQ(r.is_ok(), c.ok);
    if (c.ok) EXPECT_EQ(show(r.value()), c.text);
    else EXPECT_EQ(r.error(), AddrParseError(AddrKind::Ipv4));
  }
  // Embedded NUL counts as input.
  EXPECT_TRUE(Ipv4Addr::from_str(std::string_view("1.2.3.4\0", 8)).is_err());
  EXPECT_EQ(Ipv4Addr::from_str("192.168.100.200").value(), Ipv4Addr(192, 168, 100, 200));
}

TEST(Ipv6Addr, Grammar) {
  // value counts only where ok is true; the rejected rows leave it at the default.
  struct Case {
    std::string_view text;
    bool ok;
    Ipv6Addr value;
  };
  const Case CASES[] = {
      {"::", true, Ipv6Addr()},
      {"::1", true, Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 1)},
      {"1::", true, Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 0)},
      {"1:2:3:4:5:6:7::", true, Ipv6Addr(1, 2, 3, 4, 5, 6, 7, 0)},
      {"::1:2:3:4:5:6:7", true, Ipv6Addr(0, 1, 2, 3, 4, 5, 6, 7)},
      {"1:2:3:4:5:6:7:8", true, Ipv6Addr(1, 2, 3, 4, 5, 6, 7, 8)},
      {"1:2:3:4:5:6:1.2.3.4", true, Ipv6Addr(1, 2, 3, 4, 5, 6, 0x102, 0x304)},
      {"::ffff:1.2.3.4", true, Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x102, 0x304)},
      {"::1.2.3.4", true, Ipv6Addr(0, 0, 0, 0, 0, 0, 0x102, 0x304)},
      {"1::1.2.3.4", true, Ipv6Addr(1, 0, 0, 0, 0, 0, 0x102, 0x304)},
      {"ABCD::ef", true, Ipv6Addr(0xabcd, 0, 0, 0, 0, 0, 0, 0xef)},
      {"0000:0:0:0:0:0:0:0001", true, Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 1)},
      {"1::2::3", false, {}},
      {"12345::", false, {}},
      {"1:2:3:4:5:6:7:8:9", false, {}},
      {"1:2:3:4:5:6:7:8::", false, {}},
      {"::1:2:3:4:5:6:7:8", false, {}},
      {"1:2:3:4:5:6:7:1.2.3.4", false, {}},
      {"1:2:3:4:5:6::1.2.3.4", false, {}},  // "::" must stand for a group
      {"1.2.3.4::", false, {}},                // no IPv4 in a head before "::"
      {"::1.2.3.4:5", false, {}},
      {"::01.2.3.4", false, {}},
      {":1::", false, {}},
      {"1::2:", false, {}},
      {":::", false, {}},
      {"", false, {}},
      {"g::", false, {}},
      {"[::1]", false, {}},
      {"::1%3", false, {}},
      {" ::1", false, {}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    auto r = Ipv6Addr::from_str(c.text);
    ASSERT_EQ(r.is_ok(), c.ok);
    if (c.ok) EXPECT_EQ(r.value(), c.value);
    else EXPECT_EQ(r.error(), AddrParseError(AddrKind::Ipv6));
  }
}

TEST(IpAddr, PicksTheFamily) {
  auto v4 = IpAddr::from_str("10.0.0.1");
  ASSERT_TRUE(v4.is_ok());
  EXPECT_TRUE(v4.value().is_ipv4());
  EXPECT_EQ(v4.value(), Ipv4Addr(10, 0, 0, 1));
  // The dots alone do not decide the family: this text ends in a dotted quad but is an IPv6
  // address.
  auto v6 = IpAddr::from_str("::10.0.0.1");
  ASSERT_TRUE(v6.is_ok());
  EXPECT_TRUE(v6.value().is_ipv6());
  for (std::string_view bad : {"10.0.0.1:80", "10.0.0.1 ", "", "1::2::3", "010.0.0.1"}) {
    SCOPED_TRACE(bad);
    auto r = IpAddr::from_str(bad);
    ASSERT_TRUE(r.is_err());
    // The error names neither family, since the text was tried as an address of any kind; Ipv4Addr
    // and Ipv6Addr report their own kinds.
    EXPECT_EQ(r.error().kind(), AddrKind::Ip);
  }
}

TEST(Ipv6Addr, TextForm) {
  struct Case {
    Ipv6Addr addr;
    std::string_view text;
  };
  // Groups print in lower case without leading zeros. Only the ::ffff: prefix brings out a dotted
  // quad; with a 1 in the group before ffff the address is no longer a mapped one, and the last
  // two groups stay hexadecimal.
  const Case CASES[] = {
      {Ipv6Addr(), "::"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 1), "::1"},
      {Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 0), "1::"},
      {Ipv6Addr(1, 0, 0, 2, 0, 0, 3, 4), "1::2:0:0:3:4"},        // first of equal runs
      {Ipv6Addr(1, 0, 0, 2, 0, 0, 0, 4), "1:0:0:2::4"},          // the longer run wins
      {Ipv6Addr(1, 0, 2, 3, 4, 5, 6, 7), "1:0:2:3:4:5:6:7"},     // one zero group stays
      {Ipv6Addr(0, 1, 2, 3, 4, 5, 6, 0), "0:1:2:3:4:5:6:0"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0, 0x102, 0x304), "::102:304"},   // IPv4-compatible: no dotted quad
      {Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x102, 0x304), "::ffff:1.2.3.4"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0, 0), "::ffff:0.0.0.0"},
      {Ipv6Addr(0, 0, 0, 0, 1, 0xffff, 0x102, 0x304), "::1:ffff:102:304"},
      {Ipv6Addr(0xabcd, 0, 0, 0, 0, 0, 0, 0xef), "abcd::ef"},
      {Ipv6Addr(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff),
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {Ipv6Addr(0x2001, 0xdb8, 0, 0, 0x8, 0x800, 0x200c, 0x417a), "2001:db8::8:800:200c:417a"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(show(c.addr), c.text);
    // Debug prints the bare address, the same as Display, with no type name around it.
    EXPECT_EQ(str(kelp::format("{:?}", c.addr)), c.text);
    // Reading the text back shows that the shortened form loses nothing, wherever the "::" was
    // placed.
    auto back = Ipv6Addr::from_str(c.text);
    ASSERT_TRUE(back.is_ok());
    EXPECT_EQ(back.value(), c.addr);
  }
  // Upper case is accepted but not kept, so text that is read and printed again can differ from
  // the input.
  EXPECT_EQ(show(Ipv6Addr::from_str("ABCD::ef").value()), "abcd::ef");
}

TEST(IpAddr, PaddingAppliesToTheWholeText) {
  // The address is padded as one piece, not number by number: seven characters in width 20 get 13
  // spaces in front.
  EXPECT_EQ(str(kelp::format("{:>20}", Ipv4Addr(1, 2, 3, 4))), "             1.2.3.4");
  EXPECT_EQ(str(kelp::format("{:*<12}|", Ipv4Addr(1, 2, 3, 4))), "1.2.3.4*****|");
  EXPECT_EQ(str(kelp::format("{:^9}", Ipv6Addr::LOCALHOST)), "   ::1   ");
  EXPECT_EQ(str(kelp::format("{:.4}", Ipv4Addr(10, 20, 30, 40))), "10.2");
  // A width smaller than the text does nothing; only precision shortens.
  EXPECT_EQ(str(kelp::format("{:3}", Ipv4Addr(10, 20, 30, 40))), "10.20.30.40");
  EXPECT_EQ(str(kelp::format("[{:>10}]", IpAddr(Ipv6Addr::LOCALHOST))), "[       ::1]");
  EXPECT_EQ(str(kelp::format("{}", IpAddr(Ipv4Addr::BROADCAST))), "255.255.255.255");
}

TEST(AddrParseError, Messages) {
  struct Case {
    AddrKind kind;
    std::string_view text;
    std::string_view debug;
  };
  static constexpr Case CASES[] = {
      {AddrKind::Ip, "invalid IP address syntax", "AddrParseError(Ip)"},
      {AddrKind::Ipv4, "invalid IPv4 address syntax", "AddrParseError(Ipv4)"},
      {AddrKind::Ipv6, "invalid IPv6 address syntax", "AddrParseError(Ipv6)"},
      {AddrKind::Socket, "invalid socket address syntax", "AddrParseError(Socket)"},
      {AddrKind::SocketV4, "invalid IPv4 socket address syntax", "AddrParseError(SocketV4)"},
      {AddrKind::SocketV6, "invalid IPv6 socket address syntax", "AddrParseError(SocketV6)"},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(show(AddrParseError(c.kind)), c.text);
    EXPECT_EQ(str(kelp::format("{:?}", AddrParseError(c.kind))), c.debug);
  }
  // The message has 25 characters, so width 30 adds five spaces in front.
  EXPECT_EQ(str(kelp::format("{:>30}|", AddrParseError(AddrKind::Ip))), "     invalid IP address syntax|");
  EXPECT_EQ(str(kelp::format("{:.7}", AddrParseError(AddrKind::Ipv4))), "invalid");
}

TEST(IpAddr, BitsAndOctets) {
  Ipv4Addr a = Ipv4Addr::from_bits(0x7f000001);
  EXPECT_EQ(a, Ipv4Addr::LOCALHOST);
  EXPECT_EQ(a.to_bits(), 0x7f000001u);
  EXPECT_EQ(a.octets(), (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  // The value is made 128 bits wide before the shift, since shifting a plain int by 96 would be
  // undefined. Its 32 bits land in the first two groups, 2001 and db8, and the 1 in the last.
  Ipv6Addr b = Ipv6Addr::from_bits((kelp::num::u128{0x20010db8} << 96) | 1);
  EXPECT_EQ(b, Ipv6Addr(0x2001, 0xdb8, 0, 0, 0, 0, 0, 1));
  // Octets run from the most significant end, two to a group: 2001:db8 starts 20, 01, 0d, b8.
  EXPECT_EQ(b.octets()[0], 0x20);
  EXPECT_EQ(b.octets()[3], 0xb8);
  EXPECT_EQ(b.segments()[1], 0xdb8);
  EXPECT_EQ(Ipv6Addr::from_bits(b.to_bits()), b);

  // The mask clears the last octet, 9, and the OR then sets all its bits, which gives the last
  // address of the same /24 network.
  Ipv4Addr net = Ipv4Addr(192, 168, 7, 9);
  net &= Ipv4Addr(255, 255, 255, 0);
  EXPECT_EQ(net, Ipv4Addr(192, 168, 7, 0));
  net |= Ipv4Addr(0, 0, 0, 255);
  EXPECT_EQ(net, Ipv4Addr(192, 168, 7, 255));
  Ipv6Addr v6 = Ipv6Addr(0x2001, 0xdb8, 1, 2, 3, 4, 5, 6);
  // Keeps the first three groups, 48 bits, and clears the other five.
  v6 &= Ipv6Addr(0xffff, 0xffff, 0xffff, 0, 0, 0, 0, 0);
  EXPECT_EQ(v6, Ipv6Addr(0x2001, 0xdb8, 1, 0, 0, 0, 0, 0));
}

TEST(IpAddr, OrderingAndHash) {
  EXPECT_LT(Ipv4Addr(1, 2, 3, 4), Ipv4Addr(1, 2, 3, 5));
  // The leading octet decides, however large the later ones are; comparing the bytes from the
  // other end would give the opposite result. The next line checks the same for IPv6 groups.
  EXPECT_LT(Ipv4Addr(1, 255, 255, 255), Ipv4Addr(2, 0, 0, 0));
  EXPECT_LT(Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 0xffff), Ipv6Addr(0, 0, 0, 0, 0, 0, 1, 0));
  EXPECT_LT(IpAddr(Ipv4Addr::BROADCAST), IpAddr(Ipv6Addr::UNSPECIFIED));
  // Both are all zeros, but the family is part of the value, so they are not equal.
  EXPECT_NE(IpAddr(Ipv4Addr()), IpAddr(Ipv6Addr()));

  std::unordered_map<IpAddr, int> m;
  m[Ipv4Addr(10, 0, 0, 1)] = 1;
  m[Ipv6Addr::LOCALHOST] = 2;
  // Has to find the entry made two lines up: equal addresses must hash alike for the count to stay
  // at 2 and the value to become 1 + 10 = 11.
  m[Ipv4Addr(10, 0, 0, 1)] += 10;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m[IpAddr(Ipv4Addr(10, 0, 0, 1))], 11);
  std::unordered_set<Ipv6Addr> s{Ipv6Addr::LOCALHOST, Ipv6Addr::UNSPECIFIED, Ipv6Addr::LOCALHOST};
  EXPECT_EQ(s.size(), 2u);
}

TEST(Ipv4Addr, Classification) {
  // One flag for each predicate, in the order the checks below call them.
  struct Case {
    std::string_view text;
    bool loopback, priv, link_local, multicast, broadcast, documentation, global;
  };
  static constexpr Case CASES[] = {
      {"127.0.0.1", true, false, false, false, false, false, false},
      {"127.255.0.9", true, false, false, false, false, false, false},
      {"10.1.2.3", false, true, false, false, false, false, false},
      {"172.16.0.1", false, true, false, false, false, false, false},
      {"172.31.255.255", false, true, false, false, false, false, false},
      {"172.32.0.1", false, false, false, false, false, false, true},
      {"192.168.1.1", false, true, false, false, false, false, false},
      {"169.254.10.1", false, false, true, false, false, false, false},
      {"224.0.0.1", false, false, false, true, false, false, true},
      {"239.255.255.255", false, false, false, true, false, false, true},
      {"255.255.255.255", false, false, false, false, true, false, false},
      {"192.0.2.5", false, false, false, false, false, true, false},
      {"198.51.100.5", false, false, false, false, false, true, false},
      {"203.0.113.5", false, false, false, false, false, true, false},
      {"100.64.0.1", false, false, false, false, false, false, false},
      {"198.18.0.1", false, false, false, false, false, false, false},
      {"240.0.0.1", false, false, false, false, false, false, false},
      {"0.1.2.3", false, false, false, false, false, false, false},
      {"192.0.0.9", false, false, false, false, false, false, true},
      {"192.0.0.8", false, false, false, false, false, false, false},
      {"8.8.8.8", false, false, false, false, false, false, true},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    Ipv4Addr a = Ipv4Addr::from_str(c.text).value();
    EXPECT_EQ(a.is_loopback(), c.loopback);
    EXPECT_EQ(a.is_private(), c.priv);
    EXPECT_EQ(a.is_link_local(), c.link_local);
    EXPECT_EQ(a.is_multicast(), c.multicast);
    EXPECT_EQ(a.is_broadcast(), c.broadcast);
    EXPECT_EQ(a.is_documentation(), c.documentation);
    EXPECT_EQ(a.is_global(), c.global);
  }
  EXPECT_TRUE(Ipv4Addr::UNSPECIFIED.is_unspecified());
  EXPECT_FALSE(Ipv4Addr::LOCALHOST.is_unspecified());
}

TEST(Ipv6Addr, Classification) {
  struct Case {
    std::string_view text;
    bool loopback, multicast, unique_local, link_local, documentation, global;
  };
  static constexpr Case CASES[] = {
      {"::1", true, false, false, false, false, false},
      {"::", false, false, false, false, false, false},
      {"ff02::1", false, true, false, false, false, false},
      {"ff0e::1", false, true, false, false, false, true},
      {"fc00::1", false, false, true, false, false, false},
      {"fdff::1", false, false, true, false, false, false},
      {"fe80::1", false, false, false, true, false, false},
      {"febf::1", false, false, false, true, false, false},
      {"fec0::1", false, false, false, false, false, true},
      {"2001:db8::1", false, false, false, false, true, false},
      {"3fff:fff::1", false, false, false, false, true, false},
      {"::ffff:8.8.8.8", false, false, false, false, false, false},
      {"100::1", false, false, false, false, false, false},
      {"2606:4700::1111", false, false, false, false, false, true},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.text);
    Ipv6Addr a = Ipv6Addr::from_str(c.text).value();
    EXPECT_EQ(a.is_loopback(), c.loopback);
    EXPECT_EQ(a.is_multicast(), c.multicast);
    EXPECT_EQ(a.is_unique_local(), c.unique_local);
    EXPECT_EQ(a.is_unicast_link_local(), c.link_local);
    EXPECT_EQ(a.is_documentation(), c.documentation);
    EXPECT_EQ(a.is_global(), c.global);
  }
}

TEST(IpAddr, FamilyConversions) {
  Ipv4Addr v4(1, 2, 3, 4);
  // Two octets share a group: 1 and 2 give 0x0102, 3 and 4 give 0x0304.
  EXPECT_EQ(v4.to_ipv6_mapped(), Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x102, 0x304));
  EXPECT_EQ(v4.to_ipv6_compatible(), Ipv6Addr(0, 0, 0, 0, 0, 0, 0x102, 0x304));
  EXPECT_EQ(v4.to_ipv6_mapped().to_ipv4_mapped(), kelp::Some(v4));
  // The compatible form has no ffff group, so the strict conversion refuses it, while to_ipv4
  // takes both forms.
  EXPECT_TRUE(v4.to_ipv6_compatible().to_ipv4_mapped().is_none());
  EXPECT_EQ(v4.to_ipv6_compatible().to_ipv4(), kelp::Some(v4));
  // to_ipv4 looks only at the leading groups, so ::1 passes for a compatible address and becomes
  // 0.0.0.1. Callers that must not confuse the two need to_ipv4_mapped.
  EXPECT_EQ(Ipv6Addr::LOCALHOST.to_ipv4(), kelp::Some(Ipv4Addr(0, 0, 0, 1)));
  EXPECT_TRUE(Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 1).to_ipv4().is_none());
  EXPECT_EQ(IpAddr(v4.to_ipv6_mapped()).to_canonical(), IpAddr(v4));
  // to_canonical unwraps mapped addresses only: ::1 stays IPv6 here although to_ipv4 would convert
  // it.
  EXPECT_EQ(IpAddr(Ipv6Addr::LOCALHOST).to_canonical(), IpAddr(Ipv6Addr::LOCALHOST));
}

TEST(DisplayBuffer, FailsWhenFull) {
  using namespace kelp::literals;
  // 15 bytes is the longest IPv4 text, four times three digits and three dots, so this address
  // fills the buffer exactly.
  kelp::net::display_buffer::DisplayBuffer<15> buf;
  ASSERT_TRUE(kelp::format_to(buf, "{}"_f, Ipv4Addr::BROADCAST).is_ok());
  EXPECT_EQ(buf.as_str(), kelp::Str::from_c_str_unchecked("255.255.255.255"));
  // A write that does not fit is an error and adds nothing: the length is still 15 afterwards.
  EXPECT_TRUE(buf.write_str(kelp::Str::from_c_str_unchecked("x")).is_err());
  EXPECT_EQ(buf.len(), 15u);
  // 39 bytes is eight groups of four digits and seven colons, the longest text among the addresses
  // printed here.
  kelp::net::display_buffer::DisplayBuffer<39> b6;
  ASSERT_TRUE(kelp::format_to(b6, "{}"_f, Ipv6Addr(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff)).is_ok());
  EXPECT_EQ(b6.len(), 39u);
}

}  // namespace
