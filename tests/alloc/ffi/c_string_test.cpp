// CString and CStr: construction and its errors, exact storage, the
// conversions back to bytes and text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <kelp/ffi/c_str.hpp>
#include <kelp/ffi/c_string.hpp>
#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace {

using kelp::Vec;
using kelp::ffi::CStr;
using kelp::ffi::CString;
using kelp::ffi::FromBytesWithNulError;
using kelp::ffi::FromVecWithNulError;

// Borrows the bytes without copying, so the text must outlive the span. The length comes from the
// view, so embedded NULs are kept.
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Makes an owned copy for the calls that consume a vector. It asks for room for the text alone, so
// no spare byte is requested for the NUL that new_ has to append.
Vec<std::uint8_t> bytes_of(std::string_view s) {
  Vec<std::uint8_t> v;
  v.reserve_exact(s.size());
  v.extend_from_slice(span_of(s));
  return v;
}

std::string_view view(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

TEST(CString, NewCopiesAndAppendsTheNulWithExactStorage) {
  // Long enough for the word-at-a-time search.
  for (std::string_view text : {std::string_view(""), std::string_view("abc"),
                                std::string_view("a longer text of more than thirty-two bytes")}) {
    SCOPED_TRACE(text);
    auto r = CString::new_(text);
    ASSERT_TRUE(r.is_ok());
    const CString& c = r.value();
    EXPECT_EQ(c.as_string_view(), text);
    EXPECT_EQ(c.capacity(), text.size() + 1);
    EXPECT_EQ(c.as_bytes_with_nul().size(), text.size() + 1);
    EXPECT_EQ(c.as_bytes_with_nul().back(), 0);
    EXPECT_EQ(std::strlen(c.as_ptr()), text.size());
    // strcmp needs a terminator on both sides and a string_view does not promise one, hence the
    // std::string copy of the expected text.
    EXPECT_EQ(std::strcmp(c.c_str(), std::string(text).c_str()), 0);
    CString copy = c;
    EXPECT_EQ(copy.capacity(), text.size() + 1);
    EXPECT_TRUE(copy == c);

    // The overload that takes a vector must end with the same storage as the copying one: "abc"
    // arrives as 3 bytes and leaves with capacity 4.
    auto from_vec = CString::new_(bytes_of(text));
    ASSERT_TRUE(from_vec.is_ok());
    EXPECT_EQ(from_vec.value().as_string_view(), text);
    EXPECT_EQ(from_vec.value().capacity(), text.size() + 1);
  }
}

TEST(CString, NewRejectsInteriorNul) {
  struct Case {
    std::string_view in;
    std::size_t position;
  };
  // The explicit lengths matter, because a string_view built from the bare literal would stop at
  // its first NUL. In the third case the NUL is the last byte and still an error at position 3,
  // since new_ adds its own terminator.
  const Case cases[] = {{{"a\0b", 3}, 1},
                        {{"\0", 1}, 0},
                        {{"abc\0", 4}, 3},
                        {{"0123456789abcdefghij\0xyz", 24}, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    auto r = CString::new_(c.in);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().nul_position(), c.position);
    EXPECT_EQ(view(r.error().as_bytes()), c.in);
    EXPECT_EQ(kelp::format("{}", r.error()).as_string_view(),
              "nul byte found in provided data at position: " + std::to_string(c.position));
    // into_vec consumes the error, so the checks on position, bytes and message have to come
    // before it. The whole input comes back, including what follows the NUL.
    Vec<std::uint8_t> back = std::move(r).error().into_vec();
    EXPECT_EQ(view(back.as_span()), c.in);

    auto v = CString::new_(bytes_of(c.in));
    ASSERT_TRUE(v.is_err());
    EXPECT_EQ(v.error().nul_position(), c.position);
  }
}

// The short-input search reads two overlapping loads by the length: a NUL
// (or a byte 0x01 or 0x80, which a faulty zero-byte test could take for one)
// at each position of every length up to past the short limit, placed flush
// against the end of an exactly sized heap block.
TEST(CString, NewFindsTheNulAtEveryPositionOfShortInputs) {
  for (std::size_t len = 0; len <= 40; ++len) {
    // The bound is inclusive: at == len writes no probe and leaves the plain text of that length
    // as a case that must succeed.
    for (std::size_t at = 0; at <= len; ++at) {
      for (char probe : {'\0', '\x01', '\x80'}) {
        std::string text(len, 'q');
        if (at < len) text[at] = probe;
        // Length 0 still gets a one-byte block, but the view over it is empty, so that unset byte
        // is not part of the input.
        const std::unique_ptr<char[]> block(new char[len == 0 ? 1 : len]);
        if (len != 0) std::memcpy(block.get(), text.data(), len);
        auto r = CString::new_(std::string_view(block.get(), len));
        // The cast prints the probe as a number; streaming the char itself would put a raw NUL or
        // 0x80 byte into the trace.
        SCOPED_TRACE(testing::Message() << "len " << len << " at " << at << " probe " << int(probe));
        // Only a NUL that was really written makes an error. The 0x01 and 0x80 probes are ordinary
        // content and must come back unchanged.
        if (at < len && probe == '\0') {
          ASSERT_TRUE(r.is_err());
          EXPECT_EQ(r.error().nul_position(), at);
          EXPECT_EQ(view(r.error().as_bytes()), text);
        } else {
          ASSERT_TRUE(r.is_ok());
          EXPECT_EQ(r.value().as_string_view(), text);
          EXPECT_EQ(r.value().capacity(), len + 1);
        }
      }
    }
  }
}

TEST(CString, FromVecWithNul) {
  // Starts with far more room than needed, so that the capacity of 3 checked below can only come
  // from giving up the spare storage.
  Vec<std::uint8_t> roomy = Vec<std::uint8_t>::with_capacity(64);
  roomy.extend_from_slice(span_of({"hi\0", 3}));
  auto ok = CString::from_vec_with_nul(std::move(roomy));
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value().as_string_view(), "hi");
  EXPECT_EQ(ok.value().capacity(), 3u);  // shrunk to the length

  struct Case {
    std::string_view in;
    FromVecWithNulError::Kind kind;
    std::size_t position;
    std::string_view text;
  };
  // "a\0b\0" does end in a NUL, so it is the earlier one at index 1 that gets reported. "ab" is
  // viewed as 2 bytes without the literal's own terminator. Where the terminator is missing,
  // position() reads 0.
  const Case cases[] = {
      {{"a\0b\0", 4}, FromVecWithNulError::Kind::InteriorNul, 1, "data provided contains an interior nul byte at pos 1"},
      {"ab", FromVecWithNulError::Kind::NotNulTerminated, 0, "data provided is not nul terminated"},
      {"", FromVecWithNulError::Kind::NotNulTerminated, 0, "data provided is not nul terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = CString::from_vec_with_nul(bytes_of(c.in));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), c.kind);
    EXPECT_EQ(r.error().position(), c.position);
    EXPECT_EQ(kelp::format("{}", r.error()).as_string_view(), c.text);
    // Last in the loop because into_bytes consumes the error; it returns the rejected bytes in
    // full, any NULs included.
    EXPECT_EQ(view(std::move(r).error().into_bytes().as_span()), c.in);
  }
}

TEST(CStr, FromBytes) {
  // The bytes belong to a string literal, which lives for the whole program, so they outlast the
  // temporary view and span passed here. The terminator counts in to_bytes_with_nul (3) but not in
  // count_bytes (2).
  auto ok = CStr::from_bytes_with_nul(span_of({"ab\0", 3}));
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value().as_string_view(), "ab");
  EXPECT_EQ(ok.value().count_bytes(), 2u);
  EXPECT_EQ(ok.value().to_bytes_with_nul().size(), 3u);

  struct Case {
    std::string_view in;
    std::string_view text;
  };
  const Case cases[] = {
      {{"a\0b\0", 4}, "data provided contains an interior nul byte at byte position 1"},
      {"ab", "data provided is not nul terminated"},
      {"", "data provided is not nul terminated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = CStr::from_bytes_with_nul(span_of(c.in));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(kelp::format("{}", r.error()).as_string_view(), c.text);
  }
  // Errors compare by value, so the position can be checked without going through the message.
  EXPECT_EQ(CStr::from_bytes_with_nul(span_of({"a\0b\0", 4})).error(), FromBytesWithNulError::interior_nul(1));

  // Unlike from_bytes_with_nul, this accepts bytes after the first NUL: "ab\0cd\0" gives "ab" and
  // the rest is ignored. Only input with no NUL at all fails.
  auto until = CStr::from_bytes_until_nul(span_of({"ab\0cd\0", 6}));
  ASSERT_TRUE(until.is_ok());
  EXPECT_EQ(until.value().as_string_view(), "ab");
  auto none = CStr::from_bytes_until_nul(span_of("abc"));
  ASSERT_TRUE(none.is_err());
  EXPECT_EQ(kelp::format("{}", none.error()).as_string_view(), "data provided does not contain a nul");

  CStr from_c = CStr::from_ptr("from C");
  EXPECT_EQ(from_c.as_string_view(), "from C");
  // A default CStr points at a real NUL rather than being null, so its pointer can be read like
  // that of any empty C string.
  EXPECT_TRUE(CStr().is_empty());
  EXPECT_EQ(CStr().as_ptr()[0], '\0');
}

TEST(CString, ConversionsBack) {
  auto ok = CString::new_("héllo").unwrap().into_string();
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok.value().as_string_view(), "héllo");

  // The literal is split because a hex escape takes every hex digit that follows, and "\xFFb"
  // would be read as one oversized escape.
  auto bad = CString::new_("a\xFF" "b").unwrap().into_string();
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(kelp::format("{}", bad.error()).as_string_view(), "C string contained non-utf8 bytes");
  // Only the "a" before the 0xFF byte is valid UTF-8, hence 1. The error still owns the string,
  // and into_cstring gives it back unchanged.
  EXPECT_EQ(bad.error().utf8_error().valid_up_to(), 1u);
  CString again = std::move(bad).error().into_cstring();
  EXPECT_EQ(again.as_string_view(), "a\xFF" "b");

  // The 0xFF byte must be replaced by U+FFFD, which takes three bytes in UTF-8, so the result
  // needs storage of its own.
  kelp::borrow::CowStr lossy = again.to_string_lossy();
  EXPECT_TRUE(lossy.is_owned());
  EXPECT_EQ(lossy.as_string_view(), "a\uFFFDb");
  CString plain = CString::new_("plain").unwrap();
  // Valid text needs no replacement, so the result points into plain's own buffer, as the equal
  // pointers show. That makes plain the owner, and it must outlive borrowed.
  kelp::borrow::CowStr borrowed = plain.as_c_str().to_string_lossy();
  EXPECT_TRUE(borrowed.is_borrowed());
  EXPECT_EQ(borrowed.as_str().data(), plain.as_ptr());

  // into_bytes drops the terminator and into_bytes_with_nul keeps it, giving 3 and 4 bytes for
  // "xyz".
  Vec<std::uint8_t> bytes = CString::new_("xyz").unwrap().into_bytes();
  EXPECT_EQ(view(bytes.as_span()), "xyz");
  Vec<std::uint8_t> with_nul = CString::new_("xyz").unwrap().into_bytes_with_nul();
  EXPECT_EQ(view(with_nul.as_span()), std::string_view("xyz\0", 4));

  CString d;
  EXPECT_EQ(d.capacity(), 1u);
  EXPECT_EQ(d.as_bytes_with_nul().size(), 1u);
  EXPECT_EQ(d.as_ptr()[0], '\0');
  CString moved = std::move(d);
  EXPECT_EQ(d.as_ptr()[0], '\0');  // a moved-from CString still reads as empty
  EXPECT_EQ(moved.capacity(), 1u);
}

}  // namespace
