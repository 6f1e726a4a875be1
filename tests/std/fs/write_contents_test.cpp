// fs::write takes the contents in whatever form a C++ caller holds them:
// the string types of C++ and of the library, literals and byte spans, all
// written byte for byte (UTF-8 or not); a null C string is refused.
#include "fs_test_support.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/panic_capture.hpp"

namespace {

class WriteContents : public fs_test::TempDir {
 protected:
  std::string read_back(const std::string& p) {
    kelp::io::Result<kelp::Vec<std::uint8_t>> r = kelp::fs::read(p.c_str());
    EXPECT_TRUE(r.is_ok());
    if (r.is_err()) return {};
    return std::string(reinterpret_cast<const char*>(r->data()), r->len());
  }
};

TEST_F(WriteContents, EveryFormIsWrittenByteForByte) {
  const std::string p = path("f");
  const std::string invalid = "not \xFF UTF-8";
  const std::string with_nul("a\0b", 3);
  const std::vector<std::uint8_t> vec = {1, 2, 0, 255};
  const std::array<std::byte, 2> raw = {std::byte{0xC3}, std::byte{0x28}};
  kelp::Vec<std::uint8_t> kvec;
  kvec.push(7);
  const char* c_text = "c text";
  char buffer[] = "buffer";

  // Each writes through one overload; the expected bytes follow.
  auto check = [&](const char* name, kelp::io::Result<void> result, std::string_view want) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(result.is_ok());
    EXPECT_EQ(read_back(p), want);
  };
  check("literal", kelp::fs::write(p.c_str(), "literal é"), "literal é");
  check("std::string", kelp::fs::write(p.c_str(), invalid), invalid);
  check("std::string with NUL", kelp::fs::write(p.c_str(), with_nul), with_nul);
  check("std::string_view", kelp::fs::write(p.c_str(), std::string_view(with_nul)), with_nul);
  check("temporary std::string", kelp::fs::write(p.c_str(), std::string("temp")), "temp");
  check("const char*", kelp::fs::write(p.c_str(), c_text), "c text");
  check("char buffer", kelp::fs::write(p.c_str(), std::string_view(buffer)), "buffer");
  check("Str", kelp::fs::write(p.c_str(), kelp::Str("str")), "str");
  check("String", kelp::fs::write(p.c_str(), kelp::String("string")), "string");
  check("std::vector<uint8_t>", kelp::fs::write(p.c_str(), vec), std::string("\x01\x02\x00\xFF", 4));
  check("kelp::Vec", kelp::fs::write(p.c_str(), kvec), "\x07");
  check("std::span<const std::byte>", kelp::fs::write(p.c_str(), std::span<const std::byte>(raw)), "\xC3(");
  check("empty", kelp::fs::write(p.c_str(), std::string()), "");
}

TEST_F(WriteContents, ANullCStringPanicsBeforeTouchingTheFile) {
  const std::string p = make_file("kept", "old");
  const char* null = nullptr;
  KELP_EXPECT_PANIC_HERE((void)kelp::fs::write(p.c_str(), null), "fs::write of a null pointer");
  EXPECT_EQ(read_back(p), "old");
}

}  // namespace
