// IP address text: parsing with ours and with inet_pton, printing with ours
// and with inet_ntop, for IPv4 and IPv6.
//
// Each iteration handles the whole input set: 1024 addresses from a fixed
// seed (IPv6 ones with many zero groups, so that compression occurs, and
// some IPv4-mapped), parsed from their canonical text. Names pair up as
// <row>/<impl>: `kelp` is from_str, or kelp::format_to(sink, "{}", addr)
// into a fixed-buffer sink; `kelp_raw` the digit writer under Display.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/format_args.hpp>
#include <kelp/net/ip_addr.hpp>

#include "bench_support.hpp"

using kelp::net::Ipv4Addr;
using kelp::net::Ipv6Addr;
using kelp_bench::BufSink;
using kelp_bench::each_value;

namespace {

std::vector<Ipv4Addr> make_v4() {
  std::mt19937_64 rng(kelp_bench::SEED + 40);
  std::vector<Ipv4Addr> v(kelp_bench::INPUTS);
  for (auto& a : v) {
    auto bits = static_cast<std::uint32_t>(rng());
    // Half the addresses, on average, keep only the low six bits of each octet, so no octet
    // exceeds 63 or prints more than two digits: 0xc0a80101 becomes 0x00280101. This mixes short
    // texts with full-range ones.
    if (rng() % 2) bits &= 0x3f3f3f3f;
    a = Ipv4Addr::from_bits(bits);
  }
  return v;
}

std::vector<Ipv6Addr> make_v6() {
  std::mt19937_64 rng(kelp_bench::SEED + 60);
  std::vector<Ipv6Addr> v(kelp_bench::INPUTS);
  for (auto& a : v) {
    std::array<std::uint16_t, 8> g{};
    // Groups start at zero and about one in three is left so, which gives the runs of zeros that
    // the text form shortens to "::".
    for (auto& x : g)
      if (rng() % 3 != 0) x = static_cast<std::uint16_t>(rng());
    // About one in eight becomes IPv4-mapped. The braced list is built before the assignment, so
    // g[6] and g[7] still supply the random low 32 bits.
    if (rng() % 8 == 0) g = {0, 0, 0, 0, 0, 0xffff, g[6], g[7]};
    a = Ipv6Addr(g);
  }
  return v;
}

// AF must match A, because inet_ntop reads 4 bytes for AF_INET and 16 for AF_INET6. The buffer has
// the IPv6 size, which also holds any IPv4 text and its NUL.
template <class A, int AF>
std::vector<std::string> texts(const std::vector<A>& addrs) {
  std::vector<std::string> out;
  for (const A& a : addrs) {
    auto o = a.octets();
    char buf[INET6_ADDRSTRLEN];
    inet_ntop(AF, o.data(), buf, sizeof buf);
    out.emplace_back(buf);
  }
  return out;
}

// The order of these four matters: constants in one file are initialized top to bottom, and each
// text set reads the address set above it. All are built before main, outside any timing.
const std::vector<Ipv4Addr> V4 = make_v4();
const std::vector<Ipv6Addr> V6 = make_v6();
const std::vector<std::string> V4_TEXT = texts<Ipv4Addr, AF_INET>(V4);
const std::vector<std::string> V6_TEXT = texts<Ipv6Addr, AF_INET6>(V6);

template <class A>
void parse_kelp(benchmark::State& state, const std::vector<std::string>& in) {
  each_value(state, in, [](const std::string& s) {
    // Returning an octet makes the result depend on the parsed address; an error yields 0 and the
    // run goes on.
    auto r = A::from_str(s);
    return r.is_ok() ? r->octets()[0] : 0;
  });
}

template <int AF>
void parse_pton(benchmark::State& state, const std::vector<std::string>& in) {
  each_value(state, in, [](const std::string& s) {
    // Sixteen bytes fit the larger family; AF_INET fills only the first four.
    unsigned char out[16];
    return inet_pton(AF, s.c_str(), out) == 1 ? out[0] : 0;
  });
}

template <class A>
void print_kelp(benchmark::State& state, const std::vector<A>& in) {
  BufSink sink;
  each_value(state, in, [&](const A& a) {
    // Without this, each address would be appended after the previous one.
    sink.clear();
    (void)kelp::format_to(sink, "{}", a);
    return sink.len();
  });
}

void print_raw_v4(benchmark::State& state) {
  each_value(state, V4, [](const Ipv4Addr& a) {
    char buf[16];
    // Adding the first character ties the result to the bytes written, not just to the returned
    // value.
    return kelp::net::detail::write_ipv4(a, buf) + static_cast<unsigned char>(buf[0]);
  });
}

void print_raw_v6(benchmark::State& state) {
  each_value(state, V6, [](const Ipv6Addr& a) {
    // Eight groups of four digits and seven colons make 39 characters.
    char buf[40];
    return kelp::net::detail::write_ipv6(a, buf) + static_cast<unsigned char>(buf[0]);
  });
}

template <class A, int AF>
void print_ntop(benchmark::State& state, const std::vector<A>& in) {
  each_value(state, in, [](const A& a) {
    auto o = a.octets();
    char buf[INET6_ADDRSTRLEN];
    return inet_ntop(AF, o.data(), buf, sizeof buf) != nullptr ? buf[0] : 0;
  });
}

}  // namespace

// Rows are registered at run time, before RunSpecifiedBenchmarks looks for them. The lambdas bind
// an input set to each template; the raw printers name theirs inside and are passed directly.
int main(int argc, char** argv) {
  using benchmark::RegisterBenchmark;
  RegisterBenchmark("BM_ipv4_parse/kelp", [](benchmark::State& s) { parse_kelp<Ipv4Addr>(s, V4_TEXT); });
  RegisterBenchmark("BM_ipv4_parse/inet_pton", [](benchmark::State& s) { parse_pton<AF_INET>(s, V4_TEXT); });
  RegisterBenchmark("BM_ipv6_parse/kelp", [](benchmark::State& s) { parse_kelp<Ipv6Addr>(s, V6_TEXT); });
  RegisterBenchmark("BM_ipv6_parse/inet_pton", [](benchmark::State& s) { parse_pton<AF_INET6>(s, V6_TEXT); });
  RegisterBenchmark("BM_ipv4_print/kelp", [](benchmark::State& s) { print_kelp(s, V4); });
  RegisterBenchmark("BM_ipv4_print/kelp_raw", print_raw_v4);
  RegisterBenchmark("BM_ipv4_print/inet_ntop", [](benchmark::State& s) { print_ntop<Ipv4Addr, AF_INET>(s, V4); });
  RegisterBenchmark("BM_ipv6_print/kelp", [](benchmark::State& s) { print_kelp(s, V6); });
  RegisterBenchmark("BM_ipv6_print/kelp_raw", print_raw_v6);
  RegisterBenchmark("BM_ipv6_print/inet_ntop", [](benchmark::State& s) { print_ntop<Ipv6Addr, AF_INET6>(s, V6); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
