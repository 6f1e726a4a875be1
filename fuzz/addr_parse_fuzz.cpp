// Address parsing on arbitrary bytes: no crash; every accepted address
// prints, within its display buffer, to a text that parses back to the same
// value and prints the same again; and the IPv4 and IPv6 grammars accept
// exactly what glibc's inet_pton accepts, with the same value (inputs
// without NUL bytes, which inet_pton cannot see).
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <kelp/fmt/format_args.hpp>
#include <kelp/net/display_buffer.hpp>
#include <kelp/net/ip_addr.hpp>
#include <kelp/net/socket_addr.hpp>

namespace {


template <class T, std::size_t N>
void check(std::span<const std::uint8_t> input) {
  auto r = T::parse_ascii(input);
  if (r.is_err()) return;
  kelp::net::display_buffer::DisplayBuffer<N> buf;
  if (kelp::format_to(buf, "{}", r.value()).is_err()) std::abort();
  kelp::Str text = buf.as_str();
  auto back = T::parse_ascii({reinterpret_cast<const std::uint8_t*>(text.data()), text.len()});
  if (back.is_err() || !(back.value() == r.value())) std::abort();
  // The printed form is canonical: printing it again gives the same text.
  kelp::net::display_buffer::DisplayBuffer<N> again;
  if (kelp::format_to(again, "{}", back.value()).is_err() || !(again.as_str() == text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  if (size > 0 && std::memchr(data, 0, size) == nullptr) {
    std::string z(reinterpret_cast<const char*>(data), size);
    unsigned char o6[16], o4[4];
    bool p6 = inet_pton(AF_INET6, z.c_str(), o6) == 1, p4 = inet_pton(AF_INET, z.c_str(), o4) == 1;
    auto r6 = kelp::net::Ipv6Addr::parse_ascii(input);
    auto r4 = kelp::net::Ipv4Addr::parse_ascii(input);
    if (r6.is_ok() != p6 || (p6 && std::memcmp(r6.value().octets().data(), o6, 16) != 0)) std::abort();
    if (r4.is_ok() != p4 || (p4 && std::memcmp(r4.value().octets().data(), o4, 4) != 0)) std::abort();
  }
  check<kelp::net::Ipv4Addr, 15>(input);
  check<kelp::net::Ipv6Addr, 39>(input);
  check<kelp::net::IpAddr, 39>(input);
  check<kelp::net::SocketAddrV4, 21>(input);
  check<kelp::net::SocketAddrV6, 58>(input);
  check<kelp::net::SocketAddr, 58>(input);
  return 0;
}
