/*
 * Converts addresses to the C socket structures and back, taking `inet_pton`, `htons` and `htonl`
 * as the independent reference for byte order. The IPv4 and IPv6 tests check single addresses
 * first and then full socket addresses with their ports. The last test goes through the generic
 * storage, where the family and the length decide whether an address comes back.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>

#include <kelp/net/addr_parse_error.hpp>
#include <kelp/net/display_buffer.hpp>
#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>
#include <kelp/net/sockaddr_interop.hpp>

namespace {

using namespace kelp::net;

TEST(SockaddrInterop, Ipv4) {
  in_addr c;
  ASSERT_EQ(inet_pton(AF_INET, "192.0.2.33", &c), 1);
  EXPECT_EQ(from_in_addr(c), Ipv4Addr(192, 0, 2, 33));
  EXPECT_EQ(to_in_addr(Ipv4Addr(192, 0, 2, 33)).s_addr, c.s_addr);
  EXPECT_EQ(ntohl(to_in_addr(Ipv4Addr::LOCALHOST).s_addr), 0x7f000001u);

  sockaddr_in sa = to_sockaddr_in(SocketAddrV4(Ipv4Addr(192, 0, 2, 33), 8080));
  EXPECT_EQ(sa.sin_family, AF_INET);
  EXPECT_EQ(sa.sin_port, htons(8080));
  EXPECT_EQ(sa.sin_addr.s_addr, c.s_addr);
  EXPECT_EQ(from_sockaddr_in(sa), SocketAddrV4(Ipv4Addr(192, 0, 2, 33), 8080));
}

TEST(SockaddrInterop, Ipv6) {
  in6_addr c;
  ASSERT_EQ(inet_pton(AF_INET6, "2001:db8::1:2", &c), 1);
  Ipv6Addr a(0x2001, 0xdb8, 0, 0, 0, 0, 1, 2);
  EXPECT_EQ(from_in6_addr(c), a);
  in6_addr back = to_in6_addr(a);
  // `in6_addr` has no equality operator, so the raw 16 bytes are compared.
  EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);

  SocketAddrV6 s(a, 443, 0x12345, 7);
  sockaddr_in6 sa = to_sockaddr_in6(s);
  EXPECT_EQ(sa.sin6_family, AF_INET6);
  EXPECT_EQ(sa.sin6_port, htons(443));
  // The flow info is stored in network byte order like the port, while the scope id below stays in
  // host order.
  EXPECT_EQ(sa.sin6_flowinfo, htonl(0x12345));
  EXPECT_EQ(sa.sin6_scope_id, 7u);
  EXPECT_EQ(from_sockaddr_in6(sa), s);
}

TEST(SockaddrInterop, Storage) {
  for (SocketAddr a : {SocketAddr(SocketAddrV4(Ipv4Addr(10, 1, 2, 3), 1)),
                       SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 2, 3, 4))}) {
    SockaddrStorage s = to_sockaddr(a);
    EXPECT_EQ(s.len, a.is_ipv4() ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    EXPECT_EQ(s.as_sockaddr()->sa_family, a.is_ipv4() ? AF_INET : AF_INET6);
    EXPECT_EQ(from_sockaddr(s.storage, s.len), kelp::Some(a));
    // One byte less than the family's structure needs gives none instead of a partly read address.
    EXPECT_TRUE(from_sockaddr(s.storage, s.len - 1).is_none());
  }
  sockaddr_storage unix_family{};
  unix_family.ss_family = AF_UNIX;
  // The length is ample here, so the family alone causes the refusal.
  EXPECT_TRUE(from_sockaddr(unix_family, sizeof unix_family).is_none());
}

}  // namespace
