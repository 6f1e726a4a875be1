// Paths: the component parser, comparison, the queries and the edits, in one
// table of (operation, path, argument, expected rendering); the panics; the
// working directory through the system-call seam; paths as map keys.
#include <gtest/gtest.h>

#include <errno.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include <kelp/fmt/format.hpp>
#include <kelp/path/path.hpp>
#include <kelp/path/std_filesystem.hpp>
#include <kelp/sys/os.hpp>
#include <kelp/sys/syscall_table.hpp>
#include <kelp/sys/syscall_testing.hpp>

#include "support/panic_capture.hpp"
#include "../../core/fmt/counting_sink.hpp"

namespace {

using kelp::Path;
using kelp::PathBuf;
using kelp::ffi::OsStr;
using kelp::path::Component;
using kelp::path::Components;

// Checks path behaviour mostly by rendering answers to text and comparing strings. The table test
// hands each row of CASES to run, which picks the operation by name, applies it to a borrowed Path
// or an owned copy and returns one string, so a new case is usually one new row. Checks that need
// several steps, such as iterators used from both ends, buffer identity, capacity, panics and map
// keys, have their own tests further down. Code that replaces getcwd edits a shared table of
// system calls and holds a SeamGuard, which puts the earlier entries back.
std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }
std::string S(Path p) { return std::string(p.as_string_view()); }
std::string S(OsStr s) { return std::string(s.as_string_view()); }

// An empty answer and an absent one stay apart: the extension of "a." renders as "", that of
// ".bashrc" as "None".
std::string opt(kelp::Option<OsStr> s) { return s.is_some() ? S(*s) : "None"; }
std::string opt(kelp::Option<Path> p) { return p.is_some() ? S(*p) : "None"; }

// The components as Debug forms, separated by spaces.
std::string forward(Components c) {
  std::string out;
  // The space goes in only once out holds text, so a path without components renders as "" with no
  // stray separator.
  for (Component x : c) out += (out.empty() ? "" : " ") + S(kelp::format("{:?}", x));
  return out;
}
// Walks the same components through rev(), so the table can check parsing from the back on its
// own: "/a/b" gives Normal("b"), Normal("a"), RootDir.
std::string backward(Components c) {
  std::string out;
  for (Component x : c.rev()) out += (out.empty() ? "" : " ") + S(kelp::format("{:?}", x));
  return out;
}

// A working directory of "/home" for `absolute`.
char* fake_getcwd(char* buf, std::size_t size) {
  static const char cwd[] = "/home";
  // sizeof counts the terminating null, so "/home" needs 6 bytes. ERANGE is how getcwd reports a
  // buffer that is too small.
  if (size < sizeof cwd) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buf, cwd, sizeof cwd);
  return buf;
}

// Copies the whole table when constructed and writes it back when destroyed, so it must be created
// before an entry is replaced. The destructor also runs when a failed ASSERT leaves the test
// early.
struct SeamGuard {
  kelp::sys::SyscallTable saved = kelp::sys::testing::syscalls_mut();
  ~SeamGuard() { kelp::sys::testing::syscalls_mut() = saved; }
};

// Runs operation `op` on `path` with `arg` and renders the answer.
std::string run(std::string_view op, const char* path, const char* arg) {
  Path p = path;
  // The edits work on this owned copy; the queries read p, which still views the caller's text.
  PathBuf b(p);
  // The edit runs while the argument r is evaluated, before the body reads b, so the text shows
  // the path after the edit: pop on "/a" gives "true /".
  auto edited = [&](bool r) { return std::string(r ? "true " : "false ") + S(b.as_path()); };
  if (op == "components") return forward(p.components());
  if (op == "components_back") return backward(p.components());
  if (op == "eq") return p == Path(arg) ? "true" : "false";
  if (op == "cmp") {
    auto c = p <=> Path(arg);
    return c < 0 ? "<" : c > 0 ? ">" : "=";
  }
  if (op == "file_name") return opt(p.file_name());
  if (op == "file_stem") return opt(p.file_stem());
  if (op == "extension") return opt(p.extension());
  if (op == "file_prefix") return opt(p.file_prefix());
  if (op == "parent") return opt(p.parent());
  if (op == "starts_with") return p.starts_with(arg) ? "true" : "false";
  if (op == "ends_with") return p.ends_with(arg) ? "true" : "false";
  if (op == "strip_prefix") {
    auto r = p.strip_prefix(arg);
    // The error is rendered twice, first with Display and then with Debug, so one row checks both
    // forms.
    return r.is_ok() ? S(r.value()) : "Err " + S(kelp::format("{} {:?}", r.error(), r.error()));
  }
  if (op == "pop") return edited(b.pop());
  if (op == "push") {
    b.push(arg);
    return S(b.as_path());
  }
  if (op == "join") return S(p.join(arg).as_path());
  if (op == "set_extension") return edited(b.set_extension(arg));
  if (op == "add_extension") return edited(b.add_extension(arg));
  if (op == "with_extension") return S(p.with_extension(arg).as_path());
  if (op == "set_file_name") {
    b.set_file_name(arg);
    return S(b.as_path());
  }
  if (op == "push_trailing_sep") {
    b.push_trailing_sep();
    return S(b.as_path());
  }
  if (op == "pop_trailing_sep") {
    b.pop_trailing_sep();
    return S(b.as_path());
  }
  if (op == "has_trailing_sep") return p.has_trailing_sep() ? "true" : "false";
  if (op == "normalize") {
    auto r = p.normalize_lexically();
    return r.is_ok() ? S(r.value().as_path()) : "Err " + S(kelp::format("{}", r.error()));
  }
  if (op == "absolute") {
    // The guard lives only in this branch. The answer is already an owned string when the guard
    // restores the real getcwd.
    SeamGuard guard;
    kelp::sys::testing::syscalls_mut().getcwd = fake_getcwd;
    auto r = kelp::path::absolute(p);
    return r.is_ok() ? S(r.value().as_path()) : "Err";
  }
  if (op == "remaining_after_next") {
    Components c = p.components();
    (void)c.next();
    // What is left is read back as a path, trimmed at both ends: "./a/b/." without its CurDir is
    // "a/b", the final "." gone too.
    return S(c.as_path());
  }
  if (op == "remaining_after_next_back") {
    Components c = p.components();
    (void)c.next_back();
    return S(c.as_path());
  }
  // No row expects this text, so a misspelled operation name fails its row instead of passing
  // unnoticed.
  return "unknown operation";
}

// One row of the table. arg is "" where the operation takes no argument, but "" is also a real
// argument: pushing it on "a" gives "a/". For the operations rendered through edited, want starts
// with the returned bool.
struct Case {
  const char* op;
  const char* path;
  const char* arg;
  const char* want;
};

// In an ordinary literal \xFF is one byte; in the raw literals it is the four characters that
// Debug prints for that byte. The ordering rows pin comparison by component: "a/b" sorts before
// "a.b" because "a" is a prefix of "a.b", while plain bytes would say the opposite, '.' being
// lower than '/'. In the normalisation rows a ".." cancels one earlier name, so "a/../.." fails at
// its second "..", which has nothing left to cancel.
const Case CASES[] = {
    // Components from the front and from the back.
    {"components", "/a//b/./c/", "", R"(RootDir Normal("a") Normal("b") Normal("c"))"},
    {"components", "./a", "", R"(CurDir Normal("a"))"},
    {"components", "a/.", "", R"(Normal("a"))"},
    {"components", "", "", ""},
    {"components", "//", "", "RootDir"},
    {"components", ".", "", "CurDir"},
    {"components", "./", "", "CurDir"},
    {"components", "../a/..", "", R"(ParentDir Normal("a") ParentDir)"},
    {"components", ".a/.../..b", "", R"(Normal(".a") Normal("...") Normal("..b"))"},
    {"components", "/./a", "", R"(RootDir Normal("a"))"},
    {"components", "a/./.", "", R"(Normal("a"))"},
    {"components", "a\xFF/b", "", R"(Normal("a\xFF") Normal("b"))"},
    {"components_back", "/a/b", "", R"(Normal("b") Normal("a") RootDir)"},
    {"components_back", "./a/", "", R"(Normal("a") CurDir)"},
    {"components_back", "a/./b/.", "", R"(Normal("b") Normal("a"))"},
    {"components_back", ".", "", "CurDir"},
    {"components_back", "///", "", "RootDir"},
    {"remaining_after_next", "./a/b/.", "", "a/b"},
    {"remaining_after_next", "/a/b", "", "a/b"},
    {"remaining_after_next_back", "/a/b/", "", "/a"},
    {"remaining_after_next_back", "./a", "", "."},
    {"remaining_after_next_back", "/a", "", "/"},
    // Equality and ordering by components.
    {"eq", "a/b", "a//b", "true"},
    {"eq", "a/b", "a/./b", "true"},
    {"eq", "a/b", "a/b/", "true"},
    {"eq", "a/b", "a/b/.", "true"},
    {"eq", "./a", "a", "false"},
    {"eq", "/a", "a", "false"},
    {"eq", "//a", "/a", "true"},
    {"eq", "a/bc", "a/b", "false"},
    {"cmp", "a/b", "a/c", "<"},
    {"cmp", "a/b", "a", ">"},
    {"cmp", "/a", "a", "<"},
    {"cmp", "./a", "../a", "<"},
    {"cmp", "../a", "a", "<"},
    {"cmp", "a/b", "a.b", "<"},  // components, not bytes: "a" < "a.b"
    {"cmp", "a/bc", "a/b/c", ">"},
    {"cmp", "a//b", "a/b/", "="},
    // File name, stem, extension and prefix.
    {"file_name", "foo.tar.gz", "", "foo.tar.gz"},
    {"file_stem", "foo.tar.gz", "", "foo.tar"},
    {"extension", "foo.tar.gz", "", "gz"},
    {"file_prefix", "foo.tar.gz", "", "foo"},
    {"file_name", ".bashrc", "", ".bashrc"},
    {"file_stem", ".bashrc", "", ".bashrc"},
    {"extension", ".bashrc", "", "None"},
    {"file_prefix", ".bashrc", "", ".bashrc"},
    {"file_prefix", ".a.b", "", ".a"},
    {"file_name", "a.", "", "a."},
    {"file_stem", "a.", "", "a"},
    {"extension", "a.", "", ""},
    {"file_name", "..", "", "None"},
    {"file_stem", "..", "", ".."},
    {"file_prefix", "..", "", ".."},
    {"file_stem", "a/..", "", ".."},
    {"file_stem", "/", "", "None"},
    {"file_prefix", "a", "", "a"},
    {"file_prefix", "...", "", "."},
    {"extension", "..", "", "None"},
    {"file_name", "/", "", "None"},
    {"file_name", "a/b/.", "", "b"},
    {"file_name", "a/b/", "", "b"},
    {"file_name", "", "", "None"},
    {"extension", "/x/a.b/c", "", "None"},
    // Parent.
    {"parent", "/a", "", "/"},
    {"parent", "a", "", ""},
    {"parent", "/", "", "None"},
    {"parent", "", "", "None"},
    {"parent", "a/b/", "", "a"},
    {"parent", "a//b", "", "a"},
    {"parent", "./a", "", "."},
    {"parent", "a/..", "", "a"},
    {"parent", ".", "", ""},
    // Prefixes and suffixes.
    {"starts_with", "/a/b", "/a", "true"},
    {"starts_with", "/a/b", "/a/", "true"},
    {"starts_with", "/ab", "/a", "false"},
    {"starts_with", "a/b", "", "true"},
    {"ends_with", "/a/b/c", "b/c", "true"},
    {"ends_with", "/a/b/c", "/b/c", "false"},
    {"ends_with", "a/bc", "c", "false"},
    {"strip_prefix", "/a/b", "/a", "b"},
    {"strip_prefix", "/a/b", "/a/b", ""},
    {"strip_prefix", "/a//b/./c/", "/a", "b/./c"},
    {"strip_prefix", "/a/b", "/ab", "Err prefix not found StripPrefixError(())"},
    {"strip_prefix", "a", "/", "Err prefix not found StripPrefixError(())"},
    // Pushing and joining.
    {"push", "a", "b", "a/b"},
    {"push", "a/", "b", "a/b"},
    {"push", "a", "/b", "/b"},
    {"push", "a", "", "a/"},
    {"push", "", "b", "b"},
    {"join", "/x", "y/z", "/x/y/z"},
    {"join", "/x", "/y", "/y"},
    // Pop.
    {"pop", "/", "", "false /"},
    {"pop", "", "", "false "},
    {"pop", "a", "", "true "},
    {"pop", "/a/b/", "", "true /a"},
    {"pop", "/a", "", "true /"},
    {"pop", "./a", "", "true ."},
    {"pop", ".", "", "true "},
    {"pop", "a/..", "", "true a"},
    // Extensions.
    {"set_extension", "/", "txt", "false /"},
    {"set_extension", "a/b/", "txt", "true a/b.txt"},
    {"set_extension", "a/b.tar.gz", "zip", "true a/b.tar.zip"},
    {"set_extension", "a/b.txt", "", "true a/b"},
    {"set_extension", ".bashrc", "old", "true .bashrc.old"},
    {"set_extension", "..", "x", "false .."},  // a parent reference stays one
    {"set_extension", "a/..", "x", "false a/.."},
    {"with_extension", "a/..", "x", "a/.."},
    {"set_extension", "", "x", "false "},
    {"add_extension", "a.tar", "gz", "true a.tar.gz"},
    {"add_extension", "a.tar/", "gz", "true a.tar.gz"},
    {"add_extension", "a.tar", "", "true a.tar"},
    {"add_extension", "..", "gz", "false .."},
    {"with_extension", "a/b.txt", "md", "a/b.md"},
    {"with_extension", "a/b.txt/", "", "a/b"},
    {"with_extension", "/", "md", "/"},
    // File names.
    {"set_file_name", "a/b.txt", "n", "a/n"},
    {"set_file_name", "/", "n", "/n"},
    {"set_file_name", "a/..", "n", "a/../n"},
    {"set_file_name", "a", "/abs", "/abs"},
    {"set_file_name", "", "n", "n"},
    // Trailing separators.
    {"push_trailing_sep", "a", "", "a/"},
    {"push_trailing_sep", "a/", "", "a/"},
    {"push_trailing_sep", "", "", ""},
    {"pop_trailing_sep", "a//", "", "a"},
    {"pop_trailing_sep", "/a/", "", "/a"},
    {"pop_trailing_sep", "/", "", "/"},
    {"pop_trailing_sep", "//", "", "//"},
    {"pop_trailing_sep", "a", "", "a"},
    {"has_trailing_sep", "a/", "", "true"},
    {"has_trailing_sep", "a/.", "", "false"},
    // Lexical normalisation.
    {"normalize", "/a/../b", "", "/b"},
    {"normalize", "./a/..", "", "."},
    {"normalize", "a/../..", "", "Err parent reference `..` points outside of base directory"},
    {"normalize", "../a", "", "Err parent reference `..` points outside of base directory"},
    {"normalize", "/..", "", "Err parent reference `..` points outside of base directory"},
    {"normalize", "", "", ""},
    {"normalize", "a/./b//c/../", "", "a/b"},
    {"normalize", "a/..", "", ""},
    // Absolute paths against the working directory /home.
    {"absolute", "a/./b/", "", "/home/a/b/"},
    {"absolute", "//x/y", "", "//x/y"},
    {"absolute", "///x", "", "/x"},
    {"absolute", "./a", "", "/home/a"},
    {"absolute", "a/../b", "", "/home/a/../b"},
    {"absolute", "/", "", "/"},
    {"absolute", "//", "", "//"},
    {"absolute", ".", "", "/home"},
    {"absolute", "", "", "/home"},
    {"absolute", "./", "", "/home/"},
};

TEST(Path, Table) {
  for (const Case& c : CASES) {
    // Names the row in a failure message. As EXPECT_EQ does not stop the loop, one run reports
    // every failing row.
    SCOPED_TRACE(std::string(c.op) + " of '" + c.path + "' with '" + c.arg + "'");
    EXPECT_EQ(run(c.op, c.path, c.arg), c.want);
  }
}

// Alternating front and back calls meet in the middle without repeating.
TEST(Path, BothEndsMeetOnce) {
  // Five components: RootDir, a, b, c and d. Two taken from each end leave only b.
  Components c = Path("/a/b/c/d").components();
  EXPECT_EQ(S(kelp::format("{:?}", c.next().unwrap())), "RootDir");
  EXPECT_EQ(S(kelp::format("{:?}", c.next_back().unwrap())), R"(Normal("d"))");
  EXPECT_EQ(S(kelp::format("{:?}", c.next().unwrap())), R"(Normal("a"))");
  EXPECT_EQ(S(kelp::format("{:?}", c.next_back().unwrap())), R"(Normal("c"))");
  EXPECT_EQ(S(c.as_path()), "b");
  EXPECT_EQ(S(kelp::format("{:?}", c.next().unwrap())), R"(Normal("b"))");
  // The front took the last component, so the back must see the end as well; an iterator tracking
  // its ends separately could hand out b again.
  EXPECT_TRUE(c.next_back().is_none());
  EXPECT_TRUE(c.next().is_none());

  // The root is the delicate case: taking x from the back must leave RootDir for the front, and
  // once the front has yielded it the back must not repeat it.
  Components r = Path("/x").components();
  EXPECT_EQ(S(kelp::format("{:?}", r.next_back().unwrap())), R"(Normal("x"))");
  EXPECT_EQ(S(kelp::format("{:?}", r.next().unwrap())), "RootDir");
  EXPECT_TRUE(r.next_back().is_none());
}

// Iterators compare by what they have left, whatever was taken before and
// from which end.
TEST(Path, IteratorsCompareByWhatIsLeft) {
  Components rooted = Path("/a/b").components();
  (void)rooted.next();  // RootDir
  // With RootDir taken the iterator no longer counts as rooted, so it equals one made from a
  // relative path.
  EXPECT_TRUE(rooted == Path("a/b").components());
  EXPECT_TRUE(rooted == Path("a//b/").components());
  Components shorter = Path("a/b/c").components();
  (void)shorter.next_back();
  EXPECT_TRUE(shorter == Path("a/b").components());
  // Compares the remaining a, b with a, c. The c already taken from the back plays no part.
  EXPECT_TRUE(shorter < Path("a/c").components());
  EXPECT_TRUE(Path("a/c").components() > shorter);
  Components cur = Path("./x").components();
  EXPECT_TRUE(cur > Path("/x").components());  // CurDir after RootDir
  (void)cur.next();
  EXPECT_TRUE(cur == Path("x").components());
  // The iterator over texts is ordered as well, not just Components.
  EXPECT_TRUE(Path("a").iter() < Path("b").iter());
}

TEST(Path, Renderings) {
  Path p = "/a/b\xFF/c";
  // Display is lossy: the byte that is not UTF-8 becomes U+FFFD. Debug, checked below, keeps it
  // visible as \xFF, so different paths do not look alike there.
  EXPECT_EQ(S(kelp::format("{}", p.display())), "/a/b\uFFFD/c");
  // The width applies to the whole path: "a/b" takes 3 of 10 columns, so 7 spaces go before it.
  EXPECT_EQ(S(kelp::format("[{:>10}]", Path("a/b").display())), "[       a/b]");
  EXPECT_EQ(S(kelp::format("{:?}", p)), R"("/a/b\xFF/c")");
  EXPECT_EQ(S(kelp::format("{:?}", PathBuf(p))), R"("/a/b\xFF/c")");
  EXPECT_EQ(S(kelp::format("{:?}", Path("say \"hi\"\n"))), R"("say \"hi\"\n")");
  EXPECT_EQ(S(kelp::format("{:?}", p.components())), R"(Components([RootDir, Normal("a"), Normal("b\xFF"), Normal("c")]))");
  // Iter shows plain texts where Components shows kinds, so the root appears as "/" rather than
  // RootDir.
  EXPECT_EQ(S(kelp::format("{:?}", p.iter())), R"(Iter(["/", "a", "b\xFF", "c"]))");
  // The Debug of an iterator shows only what is left.
  Components c = Path("./a/b/.").components();
  (void)c.next();
  EXPECT_EQ(S(kelp::format("{:?}", c)), R"(Components([Normal("a"), Normal("b")]))");
  // The alternate form nests one level per list and per tuple, four spaces each, with a comma
  // after every element.
  EXPECT_EQ(S(kelp::format("{:#?}", Path("/a").components())),
            "Components(\n    [\n        RootDir,\n        Normal(\n            \"a\",\n        ),\n    ],\n)");
  EXPECT_EQ(S(kelp::format("{:?} {:?} {:?}", Component::cur_dir(), Component::parent_dir(), Component::root_dir())),
            "CurDir ParentDir RootDir");
  EXPECT_EQ(S(kelp::format("{:?}", kelp::path::NormalizeError{})), "NormalizeError");
}

TEST(Path, IterYieldsTheTexts) {
  std::string out;
  // The root is a text of its own, while the "." and the repeated and trailing separators yield
  // nothing.
  for (OsStr s : Path("/usr/./lib//x/").iter()) out += S(s) + "|";
  EXPECT_EQ(out, "/|usr|lib|x|");
  kelp::path::Iter it = Path("a/b/c").iter();
  EXPECT_EQ(S(it.next_back().unwrap()), "c");
  EXPECT_EQ(S(it.as_path()), "a/b");
}

TEST(Path, ConvertsFromTheUsualStringTypes) {
  const std::string s = "a/b";
  const kelp::String k = kelp::String::from("a/b");
  // Spelled differently from the other strings on purpose: it equals "a/b" by components, not by
  // bytes.
  const std::filesystem::path fp = "a//b/";
  const kelp::ffi::OsString os = kelp::ffi::OsString::from("a/b");
  // Each converts implicitly where a Path is taken.
  auto same = [](Path x) { return x == Path("a/b"); };
  EXPECT_TRUE(same("a/b"));
  EXPECT_TRUE(same(std::string_view("a/b")));
  EXPECT_TRUE(same(s));
  EXPECT_TRUE(same(kelp::Str("a/b")));
  EXPECT_TRUE(same(k));
  EXPECT_TRUE(same(kelp::path::from_std_path(fp)));
  EXPECT_TRUE(same(os));
  EXPECT_TRUE(same(OsStr("a/b")));
  Path v = kelp::path::from_std_path(fp);
  // Since v only views the bytes of fp, fp has to outlive it.
  EXPECT_EQ(v.as_string_view().data(), fp.native().data());  // a view, not a copy
  EXPECT_EQ(kelp::path::to_std_path(v), fp);
  EXPECT_EQ(kelp::path::to_std_path(kelp::PathBuf(v)), fp);
  EXPECT_EQ(Path("a").as_bytes().size(), 1u);

  // Conversions between the owned and borrowed forms copy nothing.
  PathBuf b("x/y");
  // Taken before the moves, view keeps the address of the first buffer. Each step below hands that
  // same buffer on, so the address must still match at the end, and the view stays valid because
  // nothing frees it.
  Path view = b;
  EXPECT_EQ(view.data(), b.data());
  kelp::ffi::OsString back = std::move(b).into_os_string();
  EXPECT_EQ(back.data(), view.data());
  PathBuf again(std::move(back));
  EXPECT_EQ(again.data(), view.data());
  auto text = std::move(again).into_string();
  ASSERT_TRUE(text.is_ok());
  EXPECT_EQ(text.value().data(), view.data());

  // A String must hold UTF-8, so the conversion fails, and the error still carries the path: the
  // caller does not lose it.
  auto bad = PathBuf("a\xFF").into_string();
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(S(bad.error().as_path()), "a\xFF");

  // Join sugar.
  EXPECT_EQ(S(("a" / Path("b") / "c").as_path()), "a/b/c");
  PathBuf d("/x");
  d /= "y";
  EXPECT_EQ(S(d.as_path()), "/x/y");
  EXPECT_EQ(d, "/x//y/");
  EXPECT_EQ(d, PathBuf("/x/y"));
  EXPECT_LT(PathBuf("/x"), d);
  EXPECT_EQ(S(d.file_name().unwrap()), "y");
}

TEST(Path, EditsAllocateAsPromised) {
  Path p = "dir/name.txt";
  PathBuf j = p.join("sub");
  EXPECT_EQ(S(j.as_path()), "dir/name.txt/sub");
  // 12 bytes of path, one separator and 3 bytes of "sub": room for exactly 16, reserved in one go.
  EXPECT_EQ(j.capacity(), p.len() + 1 + 3);
  PathBuf e = p.with_extension("md");
  EXPECT_EQ(S(e.as_path()), "dir/name.md");
  // Covers an extension shorter than the old one, 11 bytes in all; "markdown" below covers a
  // longer one, 17 bytes. Neither may leave spare room.
  EXPECT_EQ(e.capacity(), e.len());
  PathBuf longer = p.with_extension("markdown");
  EXPECT_EQ(longer.capacity(), longer.len());
  EXPECT_EQ(p.to_path_buf().capacity(), p.len());
  PathBuf shrunk = std::move(j).into_boxed_path();
  EXPECT_EQ(shrunk.capacity(), shrunk.len());
  // An empty path gives up all of its 64 reserved bytes.
  EXPECT_EQ(std::move(PathBuf::with_capacity(64)).into_boxed_path().capacity(), 0u);
}

// Arguments that view the buffer being edited.
TEST(Path, EditsWithViewsOfTheSameBuffer) {
  PathBuf a("x/yy");
  // The argument points into the buffer that has to grow, so its bytes must be copied before the
  // old storage goes away.
  a.push(a.as_path());
  EXPECT_EQ(S(a.as_path()), "x/yy/x/yy");
  // Each round adds a separator and "yy", taking the length from 9 to 27. The view is fetched anew
  // each time, as the previous push may have moved the buffer.
  for (int i = 0; i < 6; ++i) a.push(a.file_name().unwrap());  // grows while viewing itself
  EXPECT_EQ(S(a.as_path()), "x/yy/x/yy/yy/yy/yy/yy/yy/yy");

  PathBuf b("/p/q");
  // An absolute argument replaces the whole path, so here source and destination are the same
  // bytes.
  b.push(b.as_path());
  EXPECT_EQ(S(b.as_path()), "/p/q");
  // The tail of the buffer has to move to its front, so clearing the buffer first would lose the
  // argument.
  b.push(Path(kelp::ffi::OsStr(b.as_string_view().substr(2))));  // "/q"
  EXPECT_EQ(S(b.as_path()), "/q");

  PathBuf c("d/file");
  // Replacing the name cuts off the very text the argument views, so that text must survive the
  // cut.
  c.set_file_name(c.file_name().unwrap());
  EXPECT_EQ(S(c.as_path()), "d/file");
  PathBuf e("d/x.tar");
  e.set_extension(e.file_stem().unwrap());
  EXPECT_EQ(S(e.as_path()), "d/x.x");
  PathBuf f("d/a.b");
  f.add_extension(f.extension().unwrap());
  EXPECT_EQ(S(f.as_path()), "d/a.b.b");
}

TEST(Path, ExtensionWithSeparatorPanics) {
  PathBuf b("a/b");
  KELP_EXPECT_PANIC(b.set_extension("x/y"), R"(extension cannot contain path separators: "x/y")");
  KELP_EXPECT_PANIC(b.add_extension("/"), R"(extension cannot contain path separators: "/")");
  // The check comes before any edit, so both panics leave the path as it was.
  EXPECT_EQ(S(b.as_path()), "a/b");
  KELP_EXPECT_PANIC((void)Path("a").with_extension("a/\xFF"), R"(extension cannot contain path separators: "a/\xFF")");
  // Even when there is no file name to change.
  PathBuf root("/");
  // With a valid extension "/" just answers false, as the table shows. The panic here proves that
  // the separator check runs before the search for a file name.
  KELP_EXPECT_PANIC(root.set_extension("t/"), R"(extension cannot contain path separators: "t/")");
}

TEST(Path, WorkingDirectoryThroughTheSeam) {
  SeamGuard guard;
  // A long directory: the buffer has to grow past 512 bytes several times.
  static std::string cwd;
  cwd = "/" + std::string(3000, 'd');
  static std::size_t calls;
  // A static is initialised only once per process, so the count is reset here for runs that repeat
  // the test.
  calls = 0;
  // The table holds a plain function pointer, so the lambda cannot capture; that is why cwd and
  // calls are static. The return type is spelled out because nullptr and buf would deduce to
  // different types.
  kelp::sys::testing::syscalls_mut().getcwd = [](char* buf, std::size_t size) -> char* {
    ++calls;
    if (size < cwd.size() + 1) {
      errno = ERANGE;
      return nullptr;
    }
    std::memcpy(buf, cwd.c_str(), cwd.size() + 1);
    return buf;
  };
  auto r = kelp::sys::os::getcwd();
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(S(r.value().as_path()), cwd);
  // The buffer that finally fitted had 4096 bytes; the result must be cut down to the 3001 in use.
  EXPECT_EQ(r.value().capacity(), cwd.size());
  // The directory needs 3002 bytes with its terminator, so the first three sizes fail and the
  // fourth fits.
  EXPECT_EQ(calls, 4u);  // 512, 1024, 2048, 4096
  auto a = kelp::path::absolute("x");
  ASSERT_TRUE(a.is_ok());
  EXPECT_EQ(S(a.value().as_path()), cwd + "/x");

  // An error other than ERANGE must end the growing loop and be reported. This entry stays in
  // place until the test ends, so the absolute path at the bottom can succeed only without calling
  // getcwd.
  kelp::sys::testing::syscalls_mut().getcwd = [](char*, std::size_t) -> char* {
    errno = ENOENT;
    return nullptr;
  };
  auto e = kelp::sys::os::getcwd();
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().kind(), kelp::io::ErrorKind::NotFound);
  // The kind is the portable view of the error; the raw errno value has to survive beside it.
  EXPECT_EQ(e.error().os_code().unwrap(), ENOENT);
  auto ae = kelp::path::absolute("rel");
  ASSERT_TRUE(ae.is_err());
  EXPECT_EQ(ae.error().os_code().unwrap(), ENOENT);
  // An absolute path never asks.
  EXPECT_TRUE(kelp::path::absolute("/abs").is_ok());
}

TEST(Path, RealWorkingDirectory) {
  auto r = kelp::sys::os::getcwd();
  ASSERT_TRUE(r.is_ok());
  // Nothing is replaced here, so this relies on the guards of the other tests having put the real
  // getcwd back.
  EXPECT_EQ(kelp::path::to_std_path(r.value()), std::filesystem::current_path());
}

// Equal paths are the same key in ordered and hashed maps.
TEST(Path, MapKeys) {
  // Six spellings of the components a, b, so each map below should count 6 under a single key.
  const char* spellings[] = {"a/b", "a//b", "a/./b", "a/b/", "a/b/.", "a///./b//"};
  std::map<PathBuf, int> ordered;
  std::unordered_map<PathBuf, int> hashed;
  std::unordered_map<Path, int> hashed_views;
  for (const char* s : spellings) {
    ordered[PathBuf(s)]++;
    hashed[PathBuf(s)]++;
    // These keys own nothing. They may stay in the map because they view string literals, which
    // live as long as the program.
    hashed_views[Path(s)]++;
  }
  ordered[PathBuf("a/c")]++;
  // A leading "." is kept as CurDir and a leading "/" as RootDir, so these two are new keys: 3 in
  // all with a/b.
  hashed[PathBuf("./a/b")]++;
  hashed[PathBuf("/a/b")]++;
  ASSERT_EQ(ordered.size(), 2u);
  // a/b sorts before a/c, so the first entry is the one counted six times.
  EXPECT_EQ(ordered.begin()->second, 6);
  EXPECT_EQ(hashed.size(), 3u);
  EXPECT_EQ(hashed[PathBuf("a/b")], 6);
  ASSERT_EQ(hashed_views.size(), 1u);
  EXPECT_EQ(hashed_views.begin()->second, 6);
  EXPECT_NE(Path("a/b").hash(), Path("./a/b").hash());
  // The boundary between components has to enter the hash, or these two would feed it the same
  // letters.
  EXPECT_NE(Path("ab").hash(), Path("a/b").hash());
}

// A padded display of a path that is not UTF-8 writes its fill in runs.
TEST(Path, PaddedLossyDisplayInFewWrites) {
  const std::string raw = "dir/\xFF";
  // The braces matter: with parentheses this line would declare a function. p views raw, which
  // must outlive it.
  const Path p{std::string_view(raw)};
  CountingSink k;
  ASSERT_TRUE(kelp::format_to(k, "{:<1000}|", p.display()).is_ok());
  // The invalid byte shows as one character, so the path is 5 columns wide and 995 spaces fill it
  // up to 1000.
  EXPECT_EQ(k.out, "dir/\uFFFD" + std::string(995, ' ') + "|");
  // Writing the fill one character at a time would take at least 995 calls; the bound leaves room
  // for a few pieces.
  EXPECT_LE(k.calls, 10);
}

}  // namespace
