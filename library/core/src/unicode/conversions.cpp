#include <kelp/unicode/conversions.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "conversions_tables.hpp"

namespace kelp::unicode::conversions {

namespace {

using Mapping = std::array<char32_t, 3>;
using detail::CaseSpan;

// The index of the last range with start <= v, or none (-1).
std::ptrdiff_t last_range_at_most(const tables::CasePlane& plane, std::uint16_t v) noexcept {
  std::size_t lo = 0, len = plane.range_count;
  while (len > 0) {
    const std::size_t half = len / 2;
    if (plane.ranges[lo + half].start <= v) {
      lo += half + 1;
      len -= half + 1;
    } else {
      len = half;
    }
  }
  return static_cast<std::ptrdiff_t>(lo) - 1;
}

// The index of the first exception with code >= v.
std::size_t first_exception_at_least(const tables::CasePlane& plane, std::uint16_t v) noexcept {
  std::size_t lo = 0, hi = plane.exception_count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (plane.exceptions[mid].code < v)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Looks c up in one table; false when it has no entry there. `span` (when
// not null) receives what the search shows about c's neighbours; `floor` is
// where the table starts to matter in plane 0 (below it the ASCII rule
// maps).
bool search(const tables::CasePlane (&table)[2], char32_t c, Mapping& out, CaseSpan* span,
            char32_t floor) noexcept {
  if (c >= 0x20000) {
    if (span) *span = {0x20000, 0x10FFFF, 0, false};
    return false;
  }
  const tables::CasePlane& plane = table[c >> 16];
  const char32_t plane_base = c & ~char32_t{0xFFFF};
  const auto v = static_cast<std::uint16_t>(c);
  // The last range with start <= v, or the first range when there is none.
  const std::ptrdiff_t at = last_range_at_most(plane, v);
  if (plane.range_count > 0) {
    const tables::CaseRange& r = plane.ranges[at >= 0 ? at : 0];
    if (r.start <= v && v <= r.start + r.last && (!(r.flags & 1) || ((r.start ^ v) & 1) == 0)) {
      out = {plane_base + static_cast<std::uint16_t>(v + r.delta), 0, 0};
      if (span) *span = {plane_base + r.start, plane_base + r.start + r.last, r.delta, (r.flags & 1) != 0};
      return true;
    }
  }
  const std::size_t e = first_exception_at_least(plane, v);
  if (e < plane.exception_count && plane.exceptions[e].code == v) {
    // Only plane 0 has exceptions, so the unused slots stay 0.
    const tables::CaseException& x = plane.exceptions[e];
    out = {plane_base + x.r[0], x.r[1] ? plane_base + x.r[1] : 0, x.r[2] ? plane_base + x.r[2] : 0};
    if (span) *span = CaseSpan::empty();
    return true;
  }
  if (span) {
    // No entry: the gap between the ranges around v, narrowed to the
    // exceptions around it. Inside an alternating range only v is known.
    std::uint32_t lo = 0, hi = 0xFFFF;
    if (at >= 0) {
      const tables::CaseRange& r = plane.ranges[at];
      const std::uint32_t end = std::uint32_t{r.start} + r.last;
      lo = v <= end ? v : end + 1;
      if (v <= end) hi = v;
    }
    if (static_cast<std::size_t>(at + 1) < plane.range_count)
      hi = std::min<std::uint32_t>(hi, plane.ranges[at + 1].start - 1u);
    if (e > 0) lo = std::max<std::uint32_t>(lo, plane.exceptions[e - 1].code + 1u);
    if (e < plane.exception_count) hi = std::min<std::uint32_t>(hi, plane.exceptions[e].code - 1u);
    if (plane_base == 0) lo = std::max<std::uint32_t>(lo, floor);
    *span = {plane_base + lo, plane_base + hi, 0, false};
  }
  return false;
}

constexpr char32_t LOWER_FLOOR = 0xC0;
constexpr char32_t UPPER_FLOOR = 0xB5;

}  // namespace

Mapping to_lower(char32_t c) noexcept {
  if (c < LOWER_FLOOR) return {c >= U'A' && c <= U'Z' ? c + 0x20 : c, 0, 0};
  Mapping m;
  if (search(tables::LOWER, c, m, nullptr, LOWER_FLOOR)) return m;
  return {c, 0, 0};
}

Mapping to_upper(char32_t c) noexcept {
  if (c < UPPER_FLOOR) return {c >= U'a' && c <= U'z' ? c - 0x20 : c, 0, 0};
  Mapping m;
  if (search(tables::UPPER, c, m, nullptr, UPPER_FLOOR)) return m;
  return {c, 0, 0};
}

Mapping to_title(char32_t c) noexcept {
  if (c < UPPER_FLOOR) return {c >= U'a' && c <= U'z' ? c - 0x20 : c, 0, 0};
  Mapping m;
  if (search(tables::TITLE, c, m, nullptr, UPPER_FLOOR) || search(tables::UPPER, c, m, nullptr, UPPER_FLOOR))
    return m;
  return {c, 0, 0};
}

namespace detail {

// Below the floors: the letters of the ASCII rule one by one, and the
// unchanged stretches between them as spans.
Mapping to_lower_span(char32_t c, CaseSpan& span) noexcept {
  if (c < LOWER_FLOOR) {
    if (c >= U'A' && c <= U'Z')
      span = {U'A', U'Z', 0x20, false};
    else
      span = c < U'A' ? CaseSpan{0, U'A' - 1, 0, false} : CaseSpan{U'Z' + 1, LOWER_FLOOR - 1, 0, false};
    return {span.map(c), 0, 0};
  }
  Mapping m;
  if (search(tables::LOWER, c, m, &span, LOWER_FLOOR)) return m;
  return {c, 0, 0};
}

Mapping to_upper_span(char32_t c, CaseSpan& span) noexcept {
  if (c < UPPER_FLOOR) {
    if (c >= U'a' && c <= U'z')
      span = {U'a', U'z', static_cast<char32_t>(-0x20), false};
    else
      span = c < U'a' ? CaseSpan{0, U'a' - 1, 0, false} : CaseSpan{U'z' + 1, UPPER_FLOOR - 1, 0, false};
    return {span.map(c), 0, 0};
  }
  Mapping m;
  if (search(tables::UPPER, c, m, &span, UPPER_FLOOR)) return m;
  return {c, 0, 0};
}

}  // namespace detail

}  // namespace kelp::unicode::conversions
