// A slow UTF-8 decoder written from the definition of well-formed sequences
// (code point ranges, not lead-byte tables), to check the library against.
// Shared by the unit tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace utf8_ref {

struct Error {
  std::size_t valid_up_to;
  std::optional<std::uint8_t> error_len;
  friend bool operator==(const Error&, const Error&) = default;
};

// The length a lead byte announces from its bit pattern, 0 when it cannot
// lead (a continuation byte or 11111xxx).
inline std::size_t announced(std::uint8_t b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 0;
}

// Whether the `k` bytes at `p` (a lead and continuation bytes) can be
// completed into a well-formed sequence: the code points reachable by
// completing them form an interval, which must meet the range of its length
// outside the surrogates.
inline bool completable(const std::uint8_t* p, std::size_t k) {
  std::size_t n = announced(p[0]);
  if (n < 2 || k > n) return false;
  for (std::size_t j = 1; j < k; ++j)
    if ((p[j] & 0xC0) != 0x80) return false;
  std::uint32_t bits = p[0] & (0x7F >> n);
  for (std::size_t j = 1; j < k; ++j) bits = bits << 6 | (p[j] & 0x3F);
  std::uint32_t lo = bits << (6 * (n - k)), hi = lo | ((1u << (6 * (n - k))) - 1);
  const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000}, max[] = {0, 0, 0x7FF, 0xFFFF, 0x10FFFF};
  if (lo < min[n]) lo = min[n];
  if (hi > max[n]) hi = max[n];
  if (lo > hi) return false;
  return !(lo >= 0xD800 && hi <= 0xDFFF);
}

// The first error, or none.
inline std::optional<Error> validate(const std::uint8_t* p, std::size_t len) {
  std::size_t i = 0;
  while (i < len) {
    std::size_t n = announced(p[i]);
    if (n == 1) {
      ++i;
      continue;
    }
    if (n == 0) return Error{i, 1};
    std::size_t ok = 0;  // the longest completable prefix
    for (std::size_t k = 1; k <= n && i + k <= len; ++k)
      if (completable(p + i, k)) ok = k;
    if (ok == n) {
      i += n;
      continue;
    }
    if (ok > 0 && i + ok == len) return Error{i, std::nullopt};
    return Error{i, static_cast<std::uint8_t>(ok > 0 ? ok : 1)};
  }
  return std::nullopt;
}

// (valid, invalid) pairs as strings of bytes.
inline std::vector<std::pair<std::string, std::string>> chunks(const std::uint8_t* p, std::size_t len) {
  std::vector<std::pair<std::string, std::string>> out;
  const char* c = reinterpret_cast<const char*>(p);
  while (len > 0) {
    auto e = validate(p, len);
    if (!e) {
      out.emplace_back(std::string(c, len), "");
      break;
    }
    std::size_t bad = e->error_len ? *e->error_len : len - e->valid_up_to;
    out.emplace_back(std::string(c, e->valid_up_to), std::string(c + e->valid_up_to, bad));
    p += e->valid_up_to + bad;
    c += e->valid_up_to + bad;
    len -= e->valid_up_to + bad;
  }
  return out;
}

// Byte strings that mix valid characters of every width (with the edges of
// each range) and the bytes that make sequences ill-formed.
template <class Rng>
std::vector<std::uint8_t> generate(Rng& rng, std::size_t pieces) {
  static const std::uint32_t edges[] = {0x00, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFD,
                                        0xFFFF, 0x10000, 0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF};
  static const std::vector<std::vector<std::uint8_t>> bad = {
      {0x80}, {0xBF}, {0xC0, 0x80}, {0xC1, 0xBF}, {0xE0, 0x80, 0x80}, {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80},
      {0xED, 0xBF, 0xBF}, {0xF0, 0x80, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF4, 0x90, 0x80, 0x80},
      {0xF5, 0x80, 0x80, 0x80}, {0xF8}, {0xFF}, {0xE2, 0x82}, {0xF0, 0x9F, 0xA6}, {0xC3}, {0xE1, 0x41}};
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<std::uint8_t>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
    }
  };
  for (std::size_t k = 0; k < pieces; ++k) {
    switch (rng() % 16) {
      case 0: case 1: case 2: case 3: case 4:  // an ASCII run, long enough for the block paths
        for (std::size_t n = rng() % 80; n > 0; --n) out.push_back(static_cast<std::uint8_t>(0x20 + rng() % 0x5F));
        break;
      case 5: put(0x80 + rng() % (0x800 - 0x80)); break;
      case 6: {
        std::uint32_t c = 0x800 + rng() % (0x10000 - 0x800);
        put(c >= 0xD800 && c <= 0xDFFF ? c + 0x800 : c);
        break;
      }
      case 7: put(0x10000 + rng() % (0x110000 - 0x10000)); break;
      case 8: case 9: put(edges[rng() % std::size(edges)]); break;
      case 10: case 11: {
        const auto& b = bad[rng() % bad.size()];
        out.insert(out.end(), b.begin(), b.end());
        break;
      }
      case 12: out.push_back(static_cast<std::uint8_t>(rng())); break;
      default: for (int n = 0; n < 3; ++n) put(0x4E00 + rng() % 0x5000); break;
    }
  }
  return out;
}

}  // namespace utf8_ref
