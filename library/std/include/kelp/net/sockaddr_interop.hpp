// Conversions between the address types and the C socket structures of
// <netinet/in.h>: in_addr, in6_addr, sockaddr_in and sockaddr_in6.
//
//   kelp::net::SocketAddrV6 addr(kelp::net::Ipv6Addr::LOCALHOST, 8080, 0, 0);
//   int fd = -1;
//   sockaddr_in6 sa = kelp::net::to_sockaddr_in6(addr);
//   ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
//   sockaddr_storage ss{};
//   socklen_t len = sizeof ss;                              // as accept() fills them
//   kelp::Option<kelp::net::SocketAddr> peer = kelp::net::from_sockaddr(ss, len);
//
// The C structures hold addresses, ports and flow information in network
// order; the kelp types hold ports, flow information and scope ids in host
// order. The conversions swap as needed.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>
#include <kelp/option/option.hpp>

namespace kelp::net {

inline in_addr to_in_addr(const Ipv4Addr& a) noexcept {
  in_addr r;
  auto o = a.octets();
  std::memcpy(&r.s_addr, o.data(), 4);
  return r;
}

inline Ipv4Addr from_in_addr(const in_addr& a) noexcept {
  std::array<std::uint8_t, 4> o;
  std::memcpy(o.data(), &a.s_addr, 4);
  return Ipv4Addr(o);
}

inline in6_addr to_in6_addr(const Ipv6Addr& a) noexcept {
  in6_addr r;
  auto o = a.octets();
  std::memcpy(r.s6_addr, o.data(), 16);
  return r;
}

inline Ipv6Addr from_in6_addr(const in6_addr& a) noexcept {
  std::array<std::uint8_t, 16> o;
  std::memcpy(o.data(), a.s6_addr, 16);
  return Ipv6Addr(o);
}

inline sockaddr_in to_sockaddr_in(const SocketAddrV4& a) noexcept {
  sockaddr_in r;
  std::memset(&r, 0, sizeof r);
  r.sin_family = AF_INET;
  r.sin_port = htons(a.port());
  r.sin_addr = to_in_addr(a.ip());
  return r;
}

inline SocketAddrV4 from_sockaddr_in(const sockaddr_in& a) noexcept {
  return SocketAddrV4(from_in_addr(a.sin_addr), ntohs(a.sin_port));
}

inline sockaddr_in6 to_sockaddr_in6(const SocketAddrV6& a) noexcept {
  sockaddr_in6 r;
  std::memset(&r, 0, sizeof r);
  r.sin6_family = AF_INET6;
  r.sin6_port = htons(a.port());
  r.sin6_flowinfo = htonl(a.flowinfo());
  r.sin6_addr = to_in6_addr(a.ip());
  r.sin6_scope_id = a.scope_id();
  return r;
}

inline SocketAddrV6 from_sockaddr_in6(const sockaddr_in6& a) noexcept {
  return SocketAddrV6(from_in6_addr(a.sin6_addr), ntohs(a.sin6_port), ntohl(a.sin6_flowinfo), a.sin6_scope_id);
}

// Either C structure in a sockaddr_storage, with the length to pass to the
// socket calls.
struct SockaddrStorage {
  sockaddr_storage storage;
  socklen_t len;

  const sockaddr* as_sockaddr() const noexcept { return reinterpret_cast<const sockaddr*>(&storage); }
};

inline SockaddrStorage to_sockaddr(const SocketAddr& a) noexcept {
  SockaddrStorage r;
  std::memset(&r.storage, 0, sizeof r.storage);
  if (a.is_ipv4()) {
    sockaddr_in s = to_sockaddr_in(a.v4());
    std::memcpy(&r.storage, &s, sizeof s);
    r.len = sizeof s;
  } else {
    sockaddr_in6 s = to_sockaddr_in6(a.v6());
    std::memcpy(&r.storage, &s, sizeof s);
    r.len = sizeof s;
  }
  return r;
}

// The address in `storage` when its family is AF_INET or AF_INET6 and `len`
// covers its structure; None otherwise.
inline Option<SocketAddr> from_sockaddr(const sockaddr_storage& storage, socklen_t len) noexcept {
  if (storage.ss_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in s;
    std::memcpy(&s, &storage, sizeof s);
    return Some(SocketAddr(from_sockaddr_in(s)));
  }
  if (storage.ss_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 s;
    std::memcpy(&s, &storage, sizeof s);
    return Some(SocketAddr(from_sockaddr_in6(s)));
  }
  return None;
}

}  // namespace kelp::net

#include <kelp/detail/epilogue.hpp>
