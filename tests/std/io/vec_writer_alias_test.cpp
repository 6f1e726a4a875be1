// Writing into a byte vector from slices and text that view that vector.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include <kelp/fmt/format.hpp>
#include <kelp/io/write.hpp>

namespace {

using kelp::Vec;
namespace io = kelp::io;

std::string text_of(const Vec<std::uint8_t>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.len()); }

// Asks for no more room than the text takes, leaving any spare space to the `reserve_exact` calls
// in the tests.
Vec<std::uint8_t> full(const std::string& s) {
  Vec<std::uint8_t> v = Vec<std::uint8_t>::with_capacity(s.size());
  v.extend_from_slice(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  return v;
}

const std::string OLD = "bytes of a vector long enough to live on the heap";

TEST(VecWriterAlias, VectoredWriteOfItsOwnBytes) {
  // A spare of 0 adds no room, so the write may have to grow the vector and move the bytes being
  // viewed. With 500 every append here fits in place.
  for (std::size_t spare : {std::size_t{0}, std::size_t{500}}) {
    SCOPED_TRACE(spare);
    Vec<std::uint8_t> v = full(OLD);
    v.reserve_exact(spare);
    io::VecWriter w(v);
    std::string outside = "<outside>";
    // The last slice covers the 49 bytes the vector held before the write, so the 14 bytes
    // appended ahead of it must not appear in it. The total is 5 + 9 + 49 = 63.
    io::IoSlice bufs[] = {
        io::IoSlice(v.as_span().subspan(0, 5)),
        io::IoSlice(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(outside.data()), outside.size())),
        io::IoSlice(v.as_span()),
    };
    auto n = w.write_vectored(bufs);
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), 5 + outside.size() + OLD.size());
    EXPECT_EQ(text_of(v), OLD + OLD.substr(0, 5) + outside + OLD);

    Vec<std::uint8_t> u = full(OLD);
    u.reserve_exact(spare);
    io::VecWriter uw(u);
    io::IoSlice all[] = {io::IoSlice(u.as_span()), io::IoSlice(u.as_span())};
    ASSERT_TRUE(uw.write_all_vectored(all).is_ok());
    EXPECT_EQ(text_of(u), OLD + OLD + OLD);

    Vec<std::uint8_t> x = full(OLD);
    x.reserve_exact(spare);
    io::VecWriter xw(x);
    // Source and destination are the same vector: its length goes from 49 to 98.
    ASSERT_TRUE(xw.write_all(x.as_span()).is_ok());
    EXPECT_EQ(text_of(x), OLD + OLD);
  }
}

TEST(VecWriterAlias, FormattedWriteWithViewsOfTheVector) {
  for (std::size_t spare : {std::size_t{0}, std::size_t{500}}) {
    SCOPED_TRACE(spare);
    Vec<std::uint8_t> v = full(OLD);
    v.reserve_exact(spare);
    kelp::Str t = kelp::Str::from_utf8_unchecked(reinterpret_cast<const char*>(v.data()), v.len());
    // Both placeholders must give the original 49 bytes, although output from the first may
    // already have grown `v`. Width 55 puts 55 - 49 = 6 spaces before the second.
    ASSERT_TRUE(io::write(v, "{}|{:>55}", t, t).is_ok());
    EXPECT_EQ(text_of(v), OLD + OLD + "|" + std::string(55 - OLD.size(), ' ') + OLD);

    Vec<std::uint8_t> u = full(OLD);
    u.reserve_exact(spare);
    io::VecWriter uw(u);
    std::string_view s(reinterpret_cast<const char*>(u.data()), 5);
    ASSERT_TRUE(io::write(uw, "{}{}", s, s).is_ok());
    EXPECT_EQ(text_of(u), OLD + OLD.substr(0, 5) + OLD.substr(0, 5));
  }
}

}  // namespace
