/*
 * Builds and grows owned UTF-8 strings, and converts UTF-8 and UTF-16 input into them. Strict
 * conversions return an error on bad input, while lossy ones put U+FFFD in its place. The UTF-16
 * conversions share one decoder, which reads units through a callable, so byte order and input
 * type stay out of it. Lossy UTF-8 decoding walks chunks, each a valid part followed by an invalid
 * part that may be empty. StringWriter lets the formatting code append to a String.
 */
#include <kelp/string/string.hpp>

namespace kelp::string {

String String::with_capacity(std::size_t capacity) {
  String s;
  raw_vec::TryReserveError error;
  // Elements are single bytes with alignment 1, so the capacity is a byte count; a capacity of 0
  // allocates nothing.
  if (!s.buf_.try_allocate_in(capacity, false, 1, 1, error)) raw_vec::handle_error(error);
  return s;
}

void String::push_str_growing(Str text) {
  // Bytes of this very string move with it when it is reallocated: find
  // them again in the new block (the whole old block is carried over).
  const auto lo = reinterpret_cast<std::uintptr_t>(buf_.ptr());
  // Must be taken before reserve, which may move the block. Unsigned subtraction lets one
  // comparison test both ends: for a block at 1000 with capacity 16, text at 1004 gives 4 and is
  // inside, while text at 990 wraps to a huge offset and is outside.
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(text.data()) - lo;
  const bool inside = offset < buf_.capacity(1);
  reserve(text.len());
  const char* from = inside ? data() + offset : text.data();
  std::memmove(buf_.ptr() + len_, from, text.len());
  len_ += text.len();
}

fmt::Result StringWriter::write_str(Str text) {
  s_->push_str(text);
  return fmt::Result::ok();
}

fmt::Result StringWriter::write_char(char32_t c) {
  s_->push(c);
  return fmt::Result::ok();
}

fmt::Result StringWriter::write_fmt(fmt::Arguments args) { return fmt::write(*this, args); }

}  // namespace kelp::string

#include <kelp/borrow/cow_str.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/panicking.hpp>
#include <kelp/str/converts.hpp>
#include <kelp/str/utf8_chunks.hpp>

namespace kelp::string {

namespace {

constexpr Str REPLACEMENT = Str("\xEF\xBF\xBD");

// Appends the lossy text of the chunks after `first`, which has an invalid
// part.
void push_lossy(String& out, str::Utf8Chunk first, str::Utf8Chunks& rest) {
  out.push_str(first.valid());
  out.push_str(REPLACEMENT);
  while (auto chunk = rest.next()) {
    out.push_str(chunk->valid());
    // A chunk without an invalid part, such as valid text that ends the input, gets no
    // replacement.
    if (!chunk->invalid().empty()) out.push_str(REPLACEMENT);
  }
}

// Decodes `count` units read by `unit(i)`; an unpaired surrogate becomes
// U+FFFD when `lossy`, else stops the decoding with false.
template <class Unit>
bool push_utf16(String& out, std::size_t count, Unit unit, bool lossy) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t u = unit(i);
    if (u < 0x80) {
      char c = static_cast<char>(u);
      out.push_str(Str::from_utf8_unchecked(&c, 1));
      continue;
    }
    if (u < 0xD800 || u > 0xDFFF) {
      out.push(static_cast<char32_t>(u));
      continue;
    }
    // Only a high surrogate with a unit after it can start a pair; a low one met here, or a high
    // one at the end, is unpaired.
    if (u <= 0xDBFF && i + 1 < count) {
      std::uint32_t v = unit(i + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of i then skips the second half.
        out.push(static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
        ++i;
        continue;
      }
    }
    // `out` keeps what was decoded before the bad unit, so callers must drop it when this returns
    // false.
    if (!lossy) return false;
    // Only the unpaired unit is used up and the next is decoded afresh: D800 0041 gives U+FFFD and
    // then 'A'.
    out.push_str(REPLACEMENT);
  }
  return true;
}

template <bool BigEndian>
std::uint32_t unit_of(std::span<const std::uint8_t> bytes, std::size_t i) {
  // Needs 2 * i + 1 below the size, which holds because callers count size / 2 units. The bytes 3D
  // D8 read as D83D in little-endian order and 3DD8 in big-endian.
  std::uint32_t a = bytes[2 * i], b = bytes[2 * i + 1];
  return BigEndian ? (a << 8 | b) : (b << 8 | a);
}

template <bool BigEndian>
Result<String, FromUtf16Error> from_utf16_bytes(std::span<const std::uint8_t> bytes) {
  // Checked before decoding, so input with both an odd length and a lone surrogate reports the odd
  // length.
  if (bytes.size() % 2 != 0) return Err(FromUtf16Error(FromUtf16Error::Kind::OddBytes));
  std::size_t units = bytes.size() / 2;
  // One byte per unit is exact for ASCII; other characters take more, and the string grows as
  // needed.
  String out = String::with_capacity(units);
  if (!push_utf16(out, units, [&](std::size_t i) { return unit_of<BigEndian>(bytes, i); }, false))
    return Err(FromUtf16Error(FromUtf16Error::Kind::LoneSurrogate));
  return out;
}

template <bool BigEndian>
String from_utf16_bytes_lossy(std::span<const std::uint8_t> bytes) {
  std::size_t units = bytes.size() / 2;
  String out = String::with_capacity(units);
  (void)push_utf16(out, units, [&](std::size_t i) { return unit_of<BigEndian>(bytes, i); }, true);
  // The division above leaves out an odd last byte, which becomes one replacement character at the
  // end.
  if (bytes.size() % 2 != 0) out.push_str(REPLACEMENT);
  return out;
}

}  // namespace

Result<String, FromUtf8Error> String::from_utf8(Vec<std::uint8_t> bytes) {
  auto checked = str::from_utf8(bytes.as_span());
  // The rejected bytes move into the error, where into_utf8_lossy can still turn them into text.
  if (checked.is_err()) return Err(FromUtf8Error(std::move(bytes), checked.error()));
  return from_utf8_unchecked(std::move(bytes));
}

borrow::CowStr String::from_utf8_lossy(std::span<const std::uint8_t> bytes) {
  str::Utf8Chunks chunks(bytes);
  auto first = chunks.next();
  if (first.is_none()) return borrow::CowStr::borrowed(Str());
  // No invalid part in the first chunk means the whole input is valid. The result then borrows it,
  // so the caller's bytes must outlive the result.
  if (first->invalid().empty()) return borrow::CowStr::borrowed(first->valid());
  // Only a starting size: a single invalid byte becomes three bytes of U+FFFD, so the text can
  // outgrow it.
  String out = with_capacity(bytes.size());
  push_lossy(out, *first, chunks);
  return borrow::CowStr::owned(std::move(out));
}

String String::from_utf8_lossy_owned(Vec<std::uint8_t> bytes) {
  str::Utf8Chunks chunks(bytes.as_span());
  auto first = chunks.next();
  // Valid or empty input is moved into the result instead of being decoded into a second buffer.
  if (first.is_none() || first->invalid().empty()) return from_utf8_unchecked(std::move(bytes));
  String out = with_capacity(bytes.len());
  push_lossy(out, *first, chunks);
  return out;
}

Result<String, FromUtf16Error> String::from_utf16(std::span<const char16_t> units) {
  String out = with_capacity(units.size());
  if (!push_utf16(out, units.size(), [&](std::size_t i) { return std::uint32_t{units[i]}; }, false))
    return Err(FromUtf16Error(FromUtf16Error::Kind::LoneSurrogate));
  return out;
}

String String::from_utf16_lossy(std::span<const char16_t> units) {
  String out = with_capacity(units.size());
  (void)push_utf16(out, units.size(), [&](std::size_t i) { return std::uint32_t{units[i]}; }, true);
  return out;
}

Result<String, FromUtf16Error> String::from_utf16le(std::span<const std::uint8_t> bytes) {
  return from_utf16_bytes<false>(bytes);
}
Result<String, FromUtf16Error> String::from_utf16be(std::span<const std::uint8_t> bytes) {
  return from_utf16_bytes<true>(bytes);
}
String String::from_utf16le_lossy(std::span<const std::uint8_t> bytes) { return from_utf16_bytes_lossy<false>(bytes); }
String String::from_utf16be_lossy(std::span<const std::uint8_t> bytes) { return from_utf16_bytes_lossy<true>(bytes); }

String FromUtf8Error::into_utf8_lossy() && { return String::from_utf8_lossy_owned(std::move(bytes_)); }

String String::from_lossy_bytes(std::string_view bytes) {
  // Valid input comes back borrowed, so into_owned is needed to return a String that does not
  // depend on `bytes`.
  return from_utf8_lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).into_owned();
}

void String::null_text_failed(const panic::Location& loc) {
  panicking::panic("String from a null pointer", loc);
}

namespace detail {

fmt::Result display_from_utf8_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const FromUtf8Error*>(value);
  return fmt::Display<str::Utf8Error>::erased(&e.utf8_error(), f);
}

fmt::Result display_from_utf16_error(const void* value, fmt::Formatter& f) {
  const auto& e = *static_cast<const FromUtf16Error*>(value);
  return f.pad(e.kind() == FromUtf16Error::Kind::LoneSurrogate ? Str("invalid utf-16: lone surrogate found")
                                                                : Str("invalid utf-16: odd number of bytes"));
}

fmt::Result display_decode_utf16_error(const void* value, fmt::Formatter& f) {
  using namespace kelp::literals;
  const auto& e = *static_cast<const DecodeUtf16Error*>(value);
  std::uint16_t unit = e.unpaired_surrogate();
  return f.write_fmt(format_args("unpaired surrogate found: {:x}"_f, unit).args());
}

}  // namespace detail

}  // namespace kelp::string
