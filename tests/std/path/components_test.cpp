// The component parser on generated paths (fixed seed): against
// std::filesystem::path, which splits the same way once its extras are
// mapped away, and against itself (back = reversed front, the remaining
// path, component-wise equality and hashing of respelled paths).
//
// Where the two differ by design: std::filesystem keeps every "." element
// (we keep only a leading one, as CurDir) and ends a path with a trailing
// separator in an empty element (we yield nothing for it); libstdc++ shows
// the root of a path of only slashes as all of them ("//"). Both collapse
// repeated separators, and libstdc++ on POSIX has no root names, so "//a"
// is a root directory and a for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <kelp/fmt/format.hpp>
#include <kelp/path/path.hpp>

namespace {

using kelp::Path;
using kelp::PathBuf;
using kelp::path::Component;
using kelp::path::Components;

constexpr std::uint64_t SEED = 0x70617468;  // "path"

// Paths of up to 12 parts from a small alphabet that makes every kind of
// part likely: separators, ".", "..", dotted names, a non-ASCII name, an
// invalid byte.
std::string random_path(std::mt19937_64& rng) {
  static const char* parts[] = {"/", "/", "//", ".", "..", "a", "b", "a.b", ".x", "x.", "...", "é", "\xFF", "na me"};
  std::string s;
  for (std::size_t n = rng() % 13; n > 0; --n) s += parts[rng() % std::size(parts)];
  return s;
}

std::vector<std::string> ours(Path p) {
  std::vector<std::string> out;
  for (Component c : p.components()) out.emplace_back(c.as_os_str().as_string_view());
  return out;
}

std::vector<std::string> ours_back(Path p) {
  std::vector<std::string> out;
  for (Component c : p.components().rev()) out.emplace_back(c.as_os_str().as_string_view());
  return {out.rbegin(), out.rend()};
}

// std::filesystem's elements with its extras mapped away: "." only as the
// first element of a relative path, no empty trailing element.
std::vector<std::string> theirs(const std::string& s) {
  std::vector<std::string> out;
  const std::filesystem::path p(s);
  bool first = true;
  for (const auto& e : p) {
    std::string t = e.native();
    // libstdc++ gives a path of only slashes ("//") as one element of all
    // of them; its root directory is "/" everywhere else.
    if (!t.empty() && t.find_first_not_of('/') == std::string::npos) t = "/";
    const bool keep = !t.empty() && (t != "." || (first && !p.has_root_directory()));
    if (keep) out.push_back(t);
    first = false;
  }
  return out;
}

TEST(Components, MatchStdFilesystemOnGeneratedPaths) {
  std::mt19937_64 rng(SEED);
  for (int i = 0; i < 20000; ++i) {
    const std::string s = random_path(rng);
    SCOPED_TRACE(s);
    const auto want = theirs(s);
    ASSERT_EQ(ours(s), want);
    ASSERT_EQ(ours_back(s), want);
    // file_name agrees where std::filesystem names a file (no trailing
    // separator, last element not "." or "..").
    const std::filesystem::path fp(s);
    const std::string fname = fp.filename().native();
    if (!fname.empty() && fname != "." && fname != "..") {
      ASSERT_TRUE(Path(s).file_name().is_some());
      EXPECT_EQ(Path(s).file_name()->as_string_view(), fname);
    }
  }
}

// Any interleaving of front and back calls yields each component once, in
// order from its end, and what is left (as_path) parses to exactly the
// components not yet taken.
TEST(Components, MixedEndsAndRemainingPath) {
  std::mt19937_64 rng(SEED + 1);
  for (int i = 0; i < 5000; ++i) {
    const std::string s = random_path(rng);
    SCOPED_TRACE(s);
    const auto all = ours(s);
    Components c = Path(s).components();
    std::vector<std::string> front, back;
    for (;;) {
      const bool from_front = rng() & 1;
      auto x = from_front ? c.next() : c.next_back();
      if (x.is_none()) break;
      (from_front ? front : back).emplace_back(x->as_os_str().as_string_view());
      ASSERT_LE(front.size() + back.size(), all.size());
      const std::vector<std::string> rest(all.begin() + static_cast<std::ptrdiff_t>(front.size()),
                                          all.end() - static_cast<std::ptrdiff_t>(back.size()));
      ASSERT_EQ(ours(c.as_path()), rest);
    }
    ASSERT_TRUE(c.next().is_none());
    ASSERT_TRUE(c.next_back().is_none());
    std::vector<std::string> joined = front;
    joined.insert(joined.end(), back.rbegin(), back.rend());
    ASSERT_EQ(joined, all);
  }
}

// A path respelled with doubled separators, "/./" for "/" and a trailing
// "/" or "/." is equal, sorts equal and hashes equal.
TEST(Components, RespelledPathsAreEqualAndHashEqual) {
  std::mt19937_64 rng(SEED + 2);
  for (int i = 0; i < 20000; ++i) {
    const std::string s = random_path(rng);
    std::string t;
    for (char ch : s) {
      if (ch == '/') {
        switch (rng() % 3) {
          case 0: t += "/"; break;
          case 1: t += "//"; break;
          default: t += "/./"; break;
        }
      } else {
        t += ch;
      }
    }
    if (!s.empty() && rng() % 2) t += rng() % 2 ? "/" : "/.";
    SCOPED_TRACE(s + " vs " + t);
    ASSERT_TRUE(Path(s) == Path(t));
    ASSERT_TRUE((Path(s) <=> Path(t)) == 0);
    ASSERT_EQ(Path(s).hash(), Path(t).hash());
  }
}

// Equality in one pass over both byte strings against the component
// lists, on respellings of a path with one byte inserted, removed or
// changed (mostly to "/" or "."), so that the pairs differ near where the
// respelling passes separator runs and "." parts.
TEST(Components, EqualityOfNearRespellingsMatchesTheComponentLists) {
  std::mt19937_64 rng(SEED + 5);
  const char edits[] = {'/', '/', '.', '.', 'a', 'x'};
  for (int i = 0; i < 30000; ++i) {
    const std::string s = random_path(rng);
    std::string t;
    for (char ch : s) t += ch == '/' ? (rng() % 3 == 0 ? "/./" : rng() % 2 ? "//" : "/") : std::string(1, ch);
    const std::size_t at = t.empty() ? 0 : rng() % (t.size() + 1);
    switch (rng() % 4) {
      case 0: t.insert(at, 1, edits[rng() % std::size(edits)]); break;
      case 1: if (at < t.size()) t.erase(at, 1); break;
      case 2: if (at < t.size()) t[at] = edits[rng() % std::size(edits)]; break;
      default: break;
    }
    SCOPED_TRACE(s + " vs " + t);
    std::vector<Component> x, y;
    for (Component c : Path(s).components()) x.push_back(c);
    for (Component c : Path(t).components()) y.push_back(c);
    const bool want = x == y;
    ASSERT_EQ(Path(s) == Path(t), want);
    ASSERT_EQ(Path(t) == Path(s), want);
    ASSERT_EQ((Path(s) <=> Path(t)) == 0, want);
  }
}

// Ordering by components agrees with comparing the component lists, with
// the kinds ranked RootDir < CurDir < ParentDir < Normal and names by bytes;
// the byte fast path must not change the answer.
TEST(Components, OrderingMatchesTheComponentLists) {
  auto rank = [](Component c) { return static_cast<int>(c.kind()); };
  std::mt19937_64 rng(SEED + 3);
  for (int i = 0; i < 20000; ++i) {
    const std::string a = random_path(rng);
    // Half the pairs share a start, to exercise the fast path.
    std::string b = (rng() & 1) ? a.substr(0, rng() % (a.size() + 1)) + random_path(rng) : random_path(rng);
    SCOPED_TRACE(a + " vs " + b);
    std::vector<Component> x, y;
    for (Component c : Path(a).components()) x.push_back(c);
    for (Component c : Path(b).components()) y.push_back(c);
    int want = 0;
    for (std::size_t k = 0; want == 0; ++k) {
      if (k == x.size() || k == y.size()) {
        want = x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
        break;
      }
      if (rank(x[k]) != rank(y[k])) {
        want = rank(x[k]) < rank(y[k]) ? -1 : 1;
      } else if (x[k].is_normal()) {
        auto sa = x[k].as_os_str().as_string_view(), sb = y[k].as_os_str().as_string_view();
        want = sa < sb ? -1 : sa > sb ? 1 : 0;
      }
    }
    const auto got = Path(a) <=> Path(b);
    ASSERT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, want);
    ASSERT_EQ(Path(a) == Path(b), want == 0);
    if (want == 0) {
      ASSERT_EQ(Path(a).hash(), Path(b).hash());
    }
  }
}

// Pushing the components one by one into an empty buffer rebuilds an equal
// path; parent() + file_name() rebuild it too.
TEST(Components, RebuildFromComponents) {
  std::mt19937_64 rng(SEED + 4);
  for (int i = 0; i < 20000; ++i) {
    const std::string s = random_path(rng);
    SCOPED_TRACE(s);
    PathBuf b;
    for (Component c : Path(s).components()) b.push(c);
    ASSERT_TRUE(b == Path(s));
    auto name = Path(s).file_name();
    if (name.is_some()) {
      auto parent = Path(s).parent();
      ASSERT_TRUE(parent.is_some());
      ASSERT_TRUE(parent->join(*name) == Path(s));
    }
  }
}

}  // namespace
