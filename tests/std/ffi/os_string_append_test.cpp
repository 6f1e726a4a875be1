// The owned OS string: exact-size copies, and formatting into it with
// arguments that view it.
#include <gtest/gtest.h>

#include <string>

#include <kelp/ffi/os_str.hpp>
#include <kelp/fmt/format.hpp>

namespace {

using kelp::ffi::OsStr;
using kelp::ffi::OsString;

std::string S(OsStr s) { return std::string(s.as_string_view()); }

TEST(OsStringCopy, CapacityIsTheLength) {
  const char* texts[] = {"", "a", "abc", "1234567", "12345678", "a name longer than the first allocation"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    OsStr s = t;
    // An exact fit is required even for short and empty text: "abc" must report capacity 3 and ""
    // capacity 0.
    EXPECT_EQ(s.to_os_string().capacity(), s.len());
    EXPECT_EQ(OsString(s).capacity(), s.len());
    EXPECT_EQ(OsString::from(s).capacity(), s.len());
    OsString grown(s);
    grown.reserve(100);
    // The copy is sized by the source's length, so the 100 bytes reserved in grown must not carry
    // over.
    OsString copy = grown;
    EXPECT_EQ(copy.capacity(), s.len());
    EXPECT_EQ(copy, grown);
  }
}

TEST(OsStringSelfAppend, FormatToWithViewsOfTheDestination) {
  const std::string old = "an OS string long enough for the heap \xFF";
  for (std::size_t spare : {std::size_t{0}, std::size_t{500}}) {
    SCOPED_TRACE(spare);
    // A spare of 0 leaves no room, so appending must reallocate while the arguments still view the
    // old buffer; 500 leaves room to append in place.
    auto fresh = [&] {
      OsString s{OsStr(std::string_view(old))};
      s.reserve_exact(spare);
      return s;
    };
    {
      // Text views of the bytes (all but the invalid last byte).
      OsString s = fresh();
      kelp::Str v = kelp::Str::from_utf8_unchecked(s.data(), old.size() - 1);
      ASSERT_TRUE(kelp::format_to(s, "{}{}", v, v).is_ok());
      EXPECT_EQ(S(s), old + old.substr(0, old.size() - 1) + old.substr(0, old.size() - 1));
    }
    {
      // The OS string itself, shown lossily, padded first.
      OsString s = fresh();
      ASSERT_TRUE(kelp::format_to(s, "{:>45}|{}", s, s.as_os_str()).is_ok());
      std::string shown = old.substr(0, old.size() - 1) + "\uFFFD";
      // The width counts characters, not bytes: 38 ASCII characters and one replacement character
      // make 39, so 6 spaces are added, although the shown text takes 41 bytes.
      EXPECT_EQ(S(s), old + std::string(45 - (old.size()), ' ') + shown + "|" + shown);
    }
    {
      OsString s = fresh();
      kelp::ffi::OsStringWriter w(s);
      // The writer appends to s itself, so this five-byte view is at the same risk from a
      // reallocation.
      kelp::Str v = kelp::Str::from_utf8_unchecked(s.data(), 5);
      ASSERT_TRUE(kelp::format_to(w, "{}{}", v, v).is_ok());
      EXPECT_EQ(S(s), old + old.substr(0, 5) + old.substr(0, 5));
    }
  }
}

}  // namespace
