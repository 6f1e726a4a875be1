// The committed tables are what the generator makes of the character
// database, and their shapes have the sizes Unicode 17.0.0 gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../../library/core/src/unicode/conversions_tables.hpp"
#include "../../../library/core/src/unicode/unicode_data_tables.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory under the system's temporary directory, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kelp-unicode-XXXXXX").string();
    path = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

bool have_generator_inputs() {
  return fs::is_directory(KELP_UCD_DIR) && std::system("python3 -c '' >/dev/null 2>&1") == 0;
}

int run_generator(const fs::path& ucd, const fs::path& out) {
  const std::string cmd = "python3 '" KELP_SOURCE_DIR "/tools/unicode/gen_tables.py' '" + ucd.string() +
                          "' '" + (out / "src").string() + "' '" + (out / "data").string() +
                          "' >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

TEST(UnicodeGenerator, CommittedFilesAreItsOutput) {
  if (!have_generator_inputs()) GTEST_SKIP() << "needs python3 and " << KELP_UCD_DIR;
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  ASSERT_EQ(run_generator(KELP_UCD_DIR, tmp.path), 0);
  const struct {
    const char* made;
    const char* committed;
  } dirs[] = {{"src", KELP_SOURCE_DIR "/library/core/src/unicode"},
              {"data", KELP_SOURCE_DIR "/tests/data/unicode"}};
  int files = 0;
  for (const auto& d : dirs) {
    for (const auto& entry : fs::directory_iterator(tmp.path / d.made)) {
      const fs::path committed = fs::path(d.committed) / entry.path().filename();
      SCOPED_TRACE(committed.string());
      ASSERT_TRUE(fs::exists(committed));
      EXPECT_TRUE(read_file(entry.path()) == read_file(committed)) << "differs from the generator's output";
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

TEST(UnicodeGenerator, RefusesDataOlderThanUnicode17) {
  if (!have_generator_inputs()) GTEST_SKIP() << "needs python3 and " << KELP_UCD_DIR;
  TempDir tmp;
  ASSERT_FALSE(tmp.path.empty());
  const fs::path ucd = tmp.path / "ucd";
  fs::create_directories(ucd);
  for (const auto& entry : fs::directory_iterator(KELP_UCD_DIR)) fs::copy(entry.path(), ucd / entry.path().filename());
  // The currency symbols as Unicode 16.0 had them: U+20C1 (new in 17.0)
  // then reads as unassigned.
  std::string cats = read_file(ucd / "DerivedGeneralCategory.txt");
  const std::size_t at = cats.find("\n20A0..20C1 ");
  ASSERT_NE(at, std::string::npos);
  cats.replace(at + 1, 10, "20A0..20C0");
  std::ofstream(ucd / "DerivedGeneralCategory.txt", std::ios::binary | std::ios::trunc) << cats;
  EXPECT_NE(run_generator(ucd, tmp.path / "out"), 0);
  EXPECT_FALSE(fs::exists(tmp.path / "out" / "src" / "unicode_data_tables.hpp"));
}

// The entry counts follow from the data and the construction rules of the
// tables; a change means the generator or its reading of the data changed.
TEST(UnicodeGenerator, CaseTableCounts) {
  namespace t = kelp::unicode::conversions::tables;
  const struct {
    const char* name;
    const t::CasePlane* planes;
    std::size_t ranges0, exceptions0, ranges1, exceptions1;
  } tables[] = {
      {"lower", t::LOWER, 172, 1, 12, 0},
      {"upper", t::UPPER, 185, 102, 12, 0},
      {"title", t::TITLE, 26, 23, 0, 0},
  };
  for (const auto& x : tables) {
    SCOPED_TRACE(x.name);
    EXPECT_EQ(x.planes[0].range_count, x.ranges0);
    EXPECT_EQ(x.planes[0].exception_count, x.exceptions0);
    EXPECT_EQ(x.planes[1].range_count, x.ranges1);
    EXPECT_EQ(x.planes[1].exception_count, x.exceptions1);
  }
  // The one lowercase exception.
  EXPECT_EQ(t::LOWER[0].exceptions[0].code, 0x0130);
}

TEST(UnicodeGenerator, BitsetChunkMapLengths) {
  namespace ud = kelp::unicode::unicode_data;
  EXPECT_EQ(std::size(ud::lowercase::BITSET_CHUNKS_MAP), 123u);  // up to U+1EBFF
  EXPECT_EQ(std::size(ud::uppercase::BITSET_CHUNKS_MAP), 125u);  // up to U+1F3FF
  EXPECT_EQ(std::size(ud::UNICODE_VERSION), 3u);
  EXPECT_EQ(ud::UNICODE_VERSION[0], 17);
}

}  // namespace
