// Differential tests against glibc's inet_pton / inet_ntop on generated
// inputs (fixed seed).
//
// Where the two disagree by design:
//  - inet_ntop writes IPv4-compatible addresses (the first six groups zero,
//    the seventh not) as a dotted quad, "::1.2.3.4"; ours writes hexadecimal
//    groups, "::102:304". Only IPv4-mapped addresses get a dotted quad here.
//  - Everything else, the parse grammar included, agrees on every input
//    generated below.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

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

using kelp::net::Ipv4Addr;
using kelp::net::Ipv6Addr;
using kelp::net::SocketAddrV4;
using kelp::net::SocketAddrV6;

constexpr std::uint64_t SEED = 0x6e6574;  // "net"
constexpr int ROUNDS = 200000;

std::string str(const kelp::String& s) { return std::string(s.as_string_view()); }
template <class T>
std::string show(const T& v) { return str(kelp::format("{}", v)); }

std::string ntop6(const Ipv6Addr& a) {
  auto o = a.octets();
  char buf[INET6_ADDRSTRLEN];
  EXPECT_NE(inet_ntop(AF_INET6, o.data(), buf, sizeof buf), nullptr);
  return buf;
}

std::string ntop4(const Ipv4Addr& a) {
  auto o = a.octets();
  char buf[INET_ADDRSTRLEN];
  EXPECT_NE(inet_ntop(AF_INET, o.data(), buf, sizeof buf), nullptr);
  return buf;
}

// Groups that are often zero, so that runs of every length and position
// occur; now and then a mapped or compatible address.
Ipv6Addr random_ipv6(std::mt19937_64& rng) {
  std::array<std::uint16_t, 8> g{};
  for (auto& x : g) {
    if (rng() % 2 == 0) continue;
    int nibbles = 1 + static_cast<int>(rng() % 4);
    x = static_cast<std::uint16_t>(rng() & ((1u << (4 * nibbles)) - 1));
  }
  switch (rng() % 16) {
    case 0: g = {0, 0, 0, 0, 0, 0xffff, g[6], g[7]}; break;
    case 1: g = {0, 0, 0, 0, 0, 0, g[6], g[7]}; break;
    case 2: g = {0, 0, 0, 0, 0, 0, 0, g[7]}; break;
    default: break;
  }
  return Ipv6Addr(g);
}

Ipv4Addr random_ipv4(std::mt19937_64& rng) {
  auto v = static_cast<std::uint32_t>(rng());
  // Short octets are as interesting as long ones.
  if (rng() % 2) v &= 0x1f1f1f1f;
  return Ipv4Addr::from_bits(v);
}

bool is_ipv4_compatible(const Ipv6Addr& a) {
  auto g = a.segments();
  for (int i = 0; i < 6; ++i)
    if (g[i] != 0) return false;
  return g[6] != 0;
}

TEST(AddrPeer, Ipv6TextAgainstInetNtop) {
  std::mt19937_64 rng(SEED);
  int compared = 0, differing = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    Ipv6Addr a = random_ipv6(rng);
    std::string ours = show(a);
    auto back = Ipv6Addr::from_str(ours);
    ASSERT_TRUE(back.is_ok()) << ours;
    ASSERT_EQ(back.value(), a) << ours;
    if (is_ipv4_compatible(a)) {
      // Ours: hexadecimal groups after "::".
      auto g = a.segments();
      char expect[16];
      std::snprintf(expect, sizeof expect, "::%x:%x", g[6], g[7]);
      ASSERT_EQ(ours, expect);
      ++differing;
      continue;
    }
    ASSERT_EQ(ours, ntop6(a));
    ++compared;
  }
  // Both branches are exercised.
  EXPECT_GT(differing, 1000);
  EXPECT_GT(compared, 1000);
}

TEST(AddrPeer, Ipv4TextAgainstInetNtop) {
  std::mt19937_64 rng(SEED + 1);
  for (int i = 0; i < ROUNDS; ++i) {
    Ipv4Addr a = random_ipv4(rng);
    std::string ours = show(a);
    ASSERT_EQ(ours, ntop4(a));
    ASSERT_EQ(Ipv4Addr::from_str(ours).value(), a);
  }
}

// A text for `a` in one of the forms the grammar allows: groups with or
// without leading zeros, in either case, any run of zero groups as "::",
// the last two groups as a dotted quad.
std::string random_ipv6_text(std::mt19937_64& rng, const Ipv6Addr& a) {
  auto g = a.segments();
  bool dotted = rng() % 4 == 0;
  int ngroups = dotted ? 6 : 8;
  int run_start = -1, run_len = 0;
  if (rng() % 3 != 0) {
    int s = static_cast<int>(rng() % ngroups), e = s;
    while (e < ngroups && g[e] == 0) ++e;
    if (e > s) {
      run_start = s;
      run_len = 1 + static_cast<int>(rng() % (e - s));
    }
  }
  std::string out;
  bool upper = rng() % 4 == 0;
  for (int i = 0; i < ngroups; ++i) {
    if (i == run_start) {
      out += "::";
      i += run_len - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    char buf[8];
    std::snprintf(buf, sizeof buf, upper ? (rng() % 2 ? "%04X" : "%X") : (rng() % 2 ? "%04x" : "%x"), g[i]);
    out += buf;
  }
  if (dotted) {
    if (!out.empty() && out.back() != ':') out += ':';
    auto o = a.octets();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", o[12], o[13], o[14], o[15]);
    out += buf;
  }
  return out;
}

// Small edits that turn many valid texts into invalid ones and a few into
// other valid ones.
std::string mutate(std::mt19937_64& rng, std::string s) {
  static constexpr char ALPHABET[] = "0123456789abcdefABCDEFg:.%[] +-";
  int edits = static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    char c = ALPHABET[rng() % (sizeof ALPHABET - 1)];
    switch (rng() % 4) {
      case 0: s.insert(pos, 1, c); break;
      case 1:
        if (pos < s.size()) s.erase(pos, 1);
        break;
      case 2:
        if (pos < s.size()) s[pos] = c;
        break;
      case 3:
        if (pos < s.size()) s.insert(pos, s.substr(pos, 1 + rng() % 3));
        break;
    }
  }
  return s;
}

TEST(AddrPeer, Ipv6ParseAgainstInetPton) {
  std::mt19937_64 rng(SEED + 2);
  int accepted = 0, rejected = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    Ipv6Addr a = random_ipv6(rng);
    std::string text = random_ipv6_text(rng, a);
    bool mutated = rng() % 2 == 0;
    if (mutated) text = mutate(rng, text);
    SCOPED_TRACE(text);
    auto ours = Ipv6Addr::from_str(text);
    std::uint8_t peer[16];
    bool peer_ok = inet_pton(AF_INET6, text.c_str(), peer) == 1 && text.find('\0') == std::string::npos;
    ASSERT_EQ(ours.is_ok(), peer_ok);
    if (peer_ok) {
      ASSERT_EQ(std::memcmp(ours.value().octets().data(), peer, 16), 0);
      if (!mutated) {
        ASSERT_EQ(ours.value(), a);
      }
      ++accepted;
    } else {
      ++rejected;
    }
  }
  EXPECT_GT(accepted, ROUNDS / 4);
  EXPECT_GT(rejected, ROUNDS / 8);
}

TEST(AddrPeer, Ipv4ParseAgainstInetPton) {
  std::mt19937_64 rng(SEED + 3);
  int accepted = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    Ipv4Addr a = random_ipv4(rng);
    std::string text = ntop4(a);
    if (rng() % 2) {
      text = mutate(rng, text);
    }
    SCOPED_TRACE(text);
    auto ours = Ipv4Addr::from_str(text);
    std::uint8_t peer[4];
    bool peer_ok = inet_pton(AF_INET, text.c_str(), peer) == 1;
    ASSERT_EQ(ours.is_ok(), peer_ok);
    if (peer_ok) {
      ASSERT_EQ(std::memcmp(ours.value().octets().data(), peer, 4), 0);
      ++accepted;
    }
  }
  EXPECT_GT(accepted, ROUNDS / 4);
}

TEST(AddrPeer, SocketAddrRoundTrip) {
  std::mt19937_64 rng(SEED + 4);
  for (int i = 0; i < ROUNDS / 4; ++i) {
    auto port = static_cast<std::uint16_t>(rng());
    auto scope = rng() % 2 ? 0u : static_cast<std::uint32_t>(rng() >> (rng() % 32));
    SocketAddrV6 s6(random_ipv6(rng), port, 0, scope);
    std::string t6 = show(s6);
    ASSERT_EQ(SocketAddrV6::from_str(t6).value(), s6) << t6;
    ASSERT_EQ(kelp::net::SocketAddr::from_str(t6).value(), kelp::net::SocketAddr(s6)) << t6;
    std::string expect6 = "[" + ntop6(s6.ip()) + (scope ? "%" + std::to_string(scope) : "") + "]:" +
                          std::to_string(port);
    if (!is_ipv4_compatible(s6.ip())) {
      ASSERT_EQ(t6, expect6);
    }

    SocketAddrV4 s4(random_ipv4(rng), port);
    std::string t4 = show(s4);
    ASSERT_EQ(t4, ntop4(s4.ip()) + ":" + std::to_string(port));
    ASSERT_EQ(SocketAddrV4::from_str(t4).value(), s4) << t4;
    ASSERT_EQ(kelp::net::SocketAddr::from_str(t4).value(), kelp::net::SocketAddr(s4)) << t4;
  }
}

}  // namespace
