// The component scanner reads a path in windows of up to 32 bytes, short
// stretches with narrower loads, and never outside the path. These tests
// put paths flush against an unmapped page, before and after, so a read
// that strays outside the path faults, and in heap blocks of exactly their
// size (which valgrind and the address sanitizer watch), and check the
// answers against the same path in ordinary memory or a plain splitter;
// and they cover parts longer than a window, which the generated paths
// elsewhere never have.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <kelp/path/path.hpp>

namespace {

using kelp::Path;
using kelp::path::Component;
using kelp::path::Components;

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

// The components by a plain split: the root or a leading "." first, then
// the parts between separators other than "" and ".".
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  if (!s.empty() && s[0] == '/') {
    out.emplace_back("/");
    at = 1;
  } else if (s == "." || s.rfind("./", 0) == 0) {
    out.emplace_back(".");
    at = 1;
  }
  while (at <= s.size()) {
    std::size_t end = s.find('/', at);
    if (end == std::string::npos) end = s.size();
    const std::string part = s.substr(at, end - at);
    if (!part.empty() && part != ".") out.push_back(part);
    at = end + 1;
  }
  return out;
}

// A heap block holding exactly the bytes of `s`, nothing after them.
class Exact {
 public:
  explicit Exact(const std::string& s) : bytes_(new char[s.size()]), n_(s.size()) {
    std::memcpy(bytes_.get(), s.data(), n_);
  }
  Path path() const { return view(bytes_.get(), n_); }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t n_;
};

// Every length up to well past two windows, with separators, dots and
// names at every density: both ends, the two ends interleaved with what
// is left checked after each step, parent, file_name and equality with a
// respelling (the byte-wise start and the walk of the comparison).
TEST(PageEdge, ExactlySizedPathsOfEveryLength) {
  std::mt19937_64 rng(0x65786163);  // "exac"
  const char alphabet[] = {'/', '.', 'a', 'b'};
  for (std::size_t len = 1; len <= 80; ++len) {
    for (int round = 0; round < 12; ++round) {
      // Rounds 0-3: one byte kind mostly; then mixed.
      std::string s(len, 'a');
      for (char& ch : s) ch = round < 4 && rng() % 4 != 0 ? alphabet[round] : alphabet[rng() % 4];
      SCOPED_TRACE(s);
      const std::vector<std::string> want = split(s);
      const Exact exact(s);
      const Path p = exact.path();
      ASSERT_EQ(front(p), want);
      ASSERT_EQ(back(p), want);

      Components c = p.components();
      std::size_t taken_front = 0, taken_back = 0;
      for (;;) {
        const bool from_front = rng() & 1;
        const auto x = from_front ? c.next() : c.next_back();
        if (x.is_none()) break;
        ASSERT_LT(taken_front + taken_back, want.size());
        const std::string got(x->as_os_str().as_string_view());
        if (from_front) {
          ASSERT_EQ(got, want[taken_front++]);
        } else {
          ASSERT_EQ(got, want[want.size() - 1 - taken_back++]);
        }
        const std::vector<std::string> rest(want.begin() + static_cast<std::ptrdiff_t>(taken_front),
                                            want.end() - static_cast<std::ptrdiff_t>(taken_back));
        ASSERT_EQ(front(c.as_path()), rest);
      }
      ASSERT_EQ(taken_front + taken_back, want.size());

      const std::string last = want.empty() ? "" : want.back();
      const bool named = !last.empty() && last != "/" && last != "." && last != "..";
      ASSERT_EQ(p.file_name().is_some(), named);
      if (named) {
        EXPECT_EQ(p.file_name()->as_string_view(), last);
      }
      if (!want.empty() && last != "/") {
        std::vector<std::string> up(want.begin(), want.end() - 1);
        ASSERT_EQ(front(*p.parent()), up);
      }

      std::string respelled;
      for (char ch : s) respelled += ch == '/' ? "//" : std::string(1, ch);
      const Exact other(respelled + "/");
      EXPECT_TRUE(p == other.path());
      EXPECT_TRUE((p <=> other.path()) == 0);
      const Exact longer(s + "/x");
      EXPECT_TRUE(p != longer.path());
      EXPECT_TRUE((p <=> longer.path()) < 0);
    }
  }
}

}  // namespace
