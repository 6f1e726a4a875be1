// The component parser reads a path in 32-byte windows and falls back to
// copying near the edge of a page. These tests put paths flush against an
// unmapped page, before and after, so a window that strays outside the
// path faults, and check that the answers match the same path in ordinary
// memory; and they cover parts longer than a window, which the generated
// paths elsewhere never have.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <kelp/path/path.hpp>

namespace {

using kelp::Path;
using kelp::path::Component;

std::vector<std::string> front(Path p) {
  std::vector<std::string> out;
  for (Component c : p.components()) out.emplace_back(c.as_os_str().as_string_view());
  return out;
}

std::vector<std::string> back(Path p) {
  std::vector<std::string> out;
  for (Component c : p.components().rev()) out.emplace_back(c.as_os_str().as_string_view());
  return {out.rbegin(), out.rend()};
}

// The parent's bytes, or "(none)".
std::string parent_of(Path p) {
  const auto parent = p.parent();
  return parent.is_some() ? std::string(parent->as_os_str().as_string_view()) : "(none)";
}

Path view(const char* p, std::size_t n) { return Path(std::string_view(p, n)); }

// Three pages: the first and last unmapped, the middle one readable.
class GuardedPage {
 public:
  GuardedPage() {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(m, MAP_FAILED);
    base_ = static_cast<char*>(m);
    EXPECT_EQ(mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE), 0);
  }
  ~GuardedPage() { munmap(base_, 3 * page_); }
  // `s` copied to the very end (or start) of the readable page.
  Path at_end(const std::string& s) {
    char* p = base_ + 2 * page_ - s.size();
    std::memcpy(p, s.data(), s.size());
    return view(p, s.size());
  }
  Path at_start(const std::string& s) {
    char* p = base_ + page_;
    std::memcpy(p, s.data(), s.size());
    return view(p, s.size());
  }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
};

const std::string LONG33(33, 'n');
const std::string LONG70 = std::string(40, 'x') + "." + std::string(29, 'y');

TEST(PageEdge, SameAnswersAgainstAnUnmappedPage) {
  const std::vector<std::string> cases = {
      "", "/", "//", ".", "..", "./", "a", "/a", "a/", "./a/..", "/a//b/./c/", "a/b/../c//d/.",
      "x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu/", "//" + LONG33 + "//" + LONG33, LONG70 + "/" + LONG33,
      std::string(31, '/') + "q", "q" + std::string(31, '/'), "./" + std::string(45, '/') + "..",
  };
  GuardedPage page;
  for (const std::string& s : cases) {
    SCOPED_TRACE(s);
    const Path plain(s);
    const std::string respelled = "./" + s + "/";
    for (int where = 0; where < 2; ++where) {
      const Path p = where == 0 ? page.at_end(s) : page.at_start(s);
      EXPECT_EQ(front(p), front(plain));
      EXPECT_EQ(back(p), back(plain));
      EXPECT_EQ(parent_of(p), parent_of(plain));
      EXPECT_TRUE(p == plain);
      EXPECT_EQ(p <=> Path("/zz"), plain <=> Path("/zz"));
    }
    // Both sides of a comparison at page edges (the byte-wise start reads
    // both), one respelled so that the walk runs too.
    const Path a = page.at_start(s);
    EXPECT_EQ(a == Path(respelled), plain == Path(respelled));
  }
}

TEST(PageEdge, PartsLongerThanAWindow) {
  struct Case {
    std::string path;
    std::vector<std::string> components;
  };
  const std::vector<Case> cases = {
      {LONG33, {LONG33}},
      {"/" + LONG70, {"/", LONG70}},
      {LONG70 + "/" + LONG33 + "/", {LONG70, LONG33}},
      {"a/" + std::string(64, '/') + LONG33, {"a", LONG33}},
      {LONG33 + "/./" + std::string(40, '.'), {LONG33, std::string(40, '.')}},
      {"./" + LONG70 + "/..", {".", LONG70, ".."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Path p(c.path);
    EXPECT_EQ(front(p), c.components);
    EXPECT_EQ(back(p), c.components);
    std::string respelled;
    for (char ch : c.path) respelled += ch == '/' ? "//" : std::string(1, ch);
    EXPECT_TRUE(p == Path(respelled));
    EXPECT_TRUE(Path(c.path + "x") != p);
  }
}

}  // namespace
