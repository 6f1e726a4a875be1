// The Debug builders, their shortcuts and the indenting adapter.
#include <gtest/gtest.h>

#include <kelp/fmt/debug_containers.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/builder.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/format_string.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/fmt/options.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/fmt/format.hpp>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;
using kelp::fmt::Formatter;
using kelp::fmt::Result;

std::string S(const kelp::String& s) { return std::string(s.as_string_view()); }

// A user type described with the builders, as the header shows.
struct Point {
  int x, y;
};
struct Segment {
  Str name;
  Point from, to;
};

// Any rendering, as a value with Debug: the cases below are tables.
struct With {
  // Has to hold a callable before the value is formatted, since calling an empty std::function
  // throws. It runs once per rendering, so a table entry can be shown in both the compact and the
  // pretty form.
  std::function<Result(Formatter&)> render;
};

}  // namespace

// A specialisation of a kelp::fmt template cannot be declared inside the unnamed namespace, so
// that namespace is closed above and opened again below. It must also come before the first use
// that would instantiate Debug for this type.
template <> struct kelp::fmt::Debug<Point> {
  static Result fmt(const Point& p, Formatter& f) { return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish(); }
};
template <> struct kelp::fmt::Debug<Segment> {
  // The fields from and to are rendered through the Debug of Point above, so this type nests one
  // builder in another.
  static Result fmt(const Segment& s, Formatter& f) {
    return f.debug_struct("Segment").field("name", s.name).field("from", s.from).field("to", s.to).finish();
  }
};
template <> struct kelp::fmt::Debug<With> {
  static Result fmt(const With& w, Formatter& f) { return w.render(f); }
};

namespace {

TEST(DebugBuilders, UserTypeCompactAndPretty) {
  Point p{1, 2};
  EXPECT_EQ(S(kelp::format("{:?}", p)), "Point { x: 1, y: 2 }");
  EXPECT_EQ(S(kelp::format("{:#?}", p)), "Point {\n    x: 1,\n    y: 2,\n}");
  // The builder's options reach the fields.
  EXPECT_EQ(S(kelp::format("{:x?}", Point{255, 16})), "Point { x: ff, y: 10 }");
  // The # flag acts twice: it selects the pretty layout, and it reaches the numbers as well, where
  // it adds the 0x prefix.
  EXPECT_EQ(S(kelp::format("{:#x?}", Point{255, 16})), "Point {\n    x: 0xff,\n    y: 0x10,\n}");
  // The width goes to each value and not to the names or the whole structure: 1 becomes two spaces
  // and the digit, after the one space that follows the colon.
  EXPECT_EQ(S(kelp::format("{:3?}", Point{1, 2})), "Point { x:   1, y:   2 }");
}

TEST(DebugBuilders, NestedPrettyIndentsByLevel) {
  Segment s{"diag", {0, 0}, {3, 4}};
  EXPECT_EQ(S(kelp::format("{:?}", s)),
            "Segment { name: \"diag\", from: Point { x: 0, y: 0 }, to: Point { x: 3, y: 4 } }");
  EXPECT_EQ(S(kelp::format("{:#?}", s)),
            "Segment {\n"
            "    name: \"diag\",\n"
            "    from: Point {\n"
            "        x: 0,\n"
            "        y: 0,\n"
            "    },\n"
            "    to: Point {\n"
            "        x: 3,\n"
            "        y: 4,\n"
            "    },\n"
            "}");
  // Depth three: a list of segments.
  std::vector<Segment> v{s};
  // The list adds one more level around each line, so x moves from 8 spaces to 12. The inner
  // builders know nothing of it; the indentation comes from the layers around them.
  EXPECT_EQ(S(kelp::format("{:#?}", v)),
            "[\n"
            "    Segment {\n"
            "        name: \"diag\",\n"
            "        from: Point {\n"
            "            x: 0,\n"
            "            y: 0,\n"
            "        },\n"
            "        to: Point {\n"
            "            x: 3,\n"
            "            y: 4,\n"
            "        },\n"
            "    },\n"
            "]");
}

TEST(DebugBuilders, EveryFormCompactAndPretty) {
  struct Case {
    const char* what;
    With value;
    const char* compact;
    const char* pretty;
  };
  // Some pairs of rows differ in one rule only. An anonymous tuple of one has a trailing comma,
  // (1,), and a named one has none, Some(5). Without entries the non-exhaustive forms stay on one
  // line even when pretty, as in [..], and after an entry the two dots take a line of their own
  // with no comma.
  const Case cases[] = {
      // Structures.
      {"struct without fields", {[](Formatter& f) { return f.debug_struct("Unit").finish(); }}, "Unit", "Unit"},
      {"struct one field", {[](Formatter& f) { return f.debug_struct("A").field("a", 1).finish(); }}, "A { a: 1 }",
       "A {\n    a: 1,\n}"},
      {"struct non-exhaustive, no fields",
       {[](Formatter& f) { return f.debug_struct("Name").finish_non_exhaustive(); }}, "Name { .. }", "Name { .. }"},
      {"struct non-exhaustive with fields",
       {[](Formatter& f) { return f.debug_struct("A").field("a", 1).finish_non_exhaustive(); }}, "A { a: 1, .. }",
       "A {\n    a: 1,\n    ..\n}"},
      // Tuples.
      {"tuple without fields", {[](Formatter& f) { return f.debug_tuple("None").finish(); }}, "None", "None"},
      {"tuple one field", {[](Formatter& f) { return f.debug_tuple("Some").field(5).finish(); }}, "Some(5)",
       "Some(\n    5,\n)"},
      {"anonymous one-tuple", {[](Formatter& f) { return f.debug_tuple("").field(1).finish(); }}, "(1,)",
       "(\n    1,\n)"},
      {"anonymous pair", {[](Formatter& f) { return f.debug_tuple("").field(1).field(2).finish(); }}, "(1, 2)",
       "(\n    1,\n    2,\n)"},
      {"anonymous empty tuple", {[](Formatter& f) { return f.debug_tuple("").finish(); }}, "", ""},
      {"tuple non-exhaustive, no fields", {[](Formatter& f) { return f.debug_tuple("T").finish_non_exhaustive(); }},
       "T(..)", "T(..)"},
      {"tuple non-exhaustive with fields",
       {[](Formatter& f) { return f.debug_tuple("T").field(1).finish_non_exhaustive(); }}, "T(1, ..)",
       "T(\n    1,\n    ..\n)"},
      {"anonymous one-tuple non-exhaustive",
       {[](Formatter& f) { return f.debug_tuple("").field(1).finish_non_exhaustive(); }}, "(1, ..)",
       "(\n    1,\n    ..\n)"},
      // Lists.
      {"empty list", {[](Formatter& f) { return f.debug_list().finish(); }}, "[]", "[]"},
      {"list of one", {[](Formatter& f) { return f.debug_list().entry(1).finish(); }}, "[1]", "[\n    1,\n]"},
      {"list of two", {[](Formatter& f) { return f.debug_list().entry(1).entry(2).finish(); }}, "[1, 2]",
       "[\n    1,\n    2,\n]"},
      {"list non-exhaustive, empty", {[](Formatter& f) { return f.debug_list().finish_non_exhaustive(); }}, "[..]",
       "[..]"},
      {"list non-exhaustive", {[](Formatter& f) { return f.debug_list().entry(1).finish_non_exhaustive(); }},
       "[1, ..]", "[\n    1,\n    ..\n]"},
      // Sets.
      {"empty set", {[](Formatter& f) { return f.debug_set().finish(); }}, "{}", "{}"},
      {"set of two", {[](Formatter& f) { return f.debug_set().entry(1).entry(2).finish(); }}, "{1, 2}",
       "{\n    1,\n    2,\n}"},
      {"set non-exhaustive, empty", {[](Formatter& f) { return f.debug_set().finish_non_exhaustive(); }}, "{..}",
       "{..}"},
      {"set non-exhaustive", {[](Formatter& f) { return f.debug_set().entry(1).finish_non_exhaustive(); }},
       "{1, ..}", "{\n    1,\n    ..\n}"},
      // Maps.
      {"empty map", {[](Formatter& f) { return f.debug_map().finish(); }}, "{}", "{}"},
      {"map of two", {[](Formatter& f) { return f.debug_map().entry(1, 10).entry(2, 20).finish(); }},
       "{1: 10, 2: 20}", "{\n    1: 10,\n    2: 20,\n}"},
      {"map by key and value", {[](Formatter& f) { return f.debug_map().key("k").value(true).finish(); }},
       "{\"k\": true}", "{\n    \"k\": true,\n}"},
      {"map non-exhaustive, empty", {[](Formatter& f) { return f.debug_map().finish_non_exhaustive(); }}, "{..}",
       "{..}"},
      {"map non-exhaustive", {[](Formatter& f) { return f.debug_map().entry(1, 10).finish_non_exhaustive(); }},
       "{1: 10, ..}", "{\n    1: 10,\n    ..\n}"},
      // Multi-line keys and values indent alike: the entry shares one state.
      {"map with structure keys",
       {[](Formatter& f) { return f.debug_map().entry(Point{1, 2}, Point{3, 4}).finish(); }},
       "{Point { x: 1, y: 2 }: Point { x: 3, y: 4 }}",
       "{\n    Point {\n        x: 1,\n        y: 2,\n    }: Point {\n        x: 3,\n        y: 4,\n    },\n}"},
      // Values rendered by a callable; in the pretty form its lines indent too.
      {"fields by callables",
       {[](Formatter& f) {
         auto span = [](Formatter& g) { return g.write_str("1..3"); };
         // The line break inside the text is copied as it is in the compact form. In the pretty
         // form the b after it is indented by four spaces, and the comma follows the b.
         auto two_lines = [](Formatter& g) { return g.write_str("a\nb"); };
         return f.debug_struct("R").field_with("span", span).field_with("text", two_lines).finish();
       }},
       "R { span: 1..3, text: a\nb }", "R {\n    span: 1..3,\n    text: a\n    b,\n}"},
      {"entries and map parts by callables",
       {[](Formatter& f) {
         auto x = [](Formatter& g) { return g.write_str("x"); };
         auto y = [](Formatter& g) { return g.pad("y"); };
         (void)f.debug_tuple("T").field_with(x).finish();
         (void)f.debug_list().entry_with(x).finish();
         (void)f.debug_set().entry_with(y).finish();
         // All four builders write to the same formatter one after another, so their texts join
         // without a separator. Only the result of the last one is returned.
         return f.debug_map().key_with(x).value_with(y).finish();
       }},
       "T(x)[x]{y}{x: y}", "T(\n    x,\n)[\n    x,\n]{\n    y,\n}{\n    x: y,\n}"},
      // Nested empty and non-empty containers.
      {"list of lists",
       {[](Formatter& f) {
         // The empty inner list stays [] in the pretty form, while the list with one entry opens
         // up and indents a second level.
         std::vector<std::vector<int>> v{{}, {1}};
         return f.debug_list().entries(v).finish();
       }},
       "[[], [1]]", "[\n    [],\n    [\n        1,\n    ],\n]"},
  };
  // Each value is rendered twice from the same callable; the flags of the format string alone
  // choose the layout.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(S(kelp::format("{:?}", c.value)), c.compact);
    EXPECT_EQ(S(kelp::format("{:#?}", c.value)), c.pretty);
  }
}

TEST(DebugBuilders, EntriesFromRanges) {
  int arr[] = {3, 1, 2};
  kelp::Vec<int> v;
  v.push(7);
  v.push(8);
  std::map<int, Str> m;
  m.emplace(1, Str("one"));
  m.emplace(2, Str("two"));
  // Two calls of entries continue one list, so a comma also stands between the 2 that ends the
  // array and the 7 that begins the vector.
  With list{[&](Formatter& f) { return f.debug_list().entries(arr).entries(v).finish(); }};
  With set{[&](Formatter& f) { return f.debug_set().entries(v).finish(); }};
  // Each pair of the std::map gives a key and its value, and the order is the map's own, ascending
  // by key.
  With map{[&](Formatter& f) { return f.debug_map().entries(m).finish(); }};
  EXPECT_EQ(S(kelp::format("{:?}", list)), "[3, 1, 2, 7, 8]");
  EXPECT_EQ(S(kelp::format("{:?}", set)), "{7, 8}");
  EXPECT_EQ(S(kelp::format("{:?}", map)), "{1: \"one\", 2: \"two\"}");
}

// The panics unwind through the String that kelp::format was building.
TEST(DebugBuilders, MapOrderPanics) {
  // The second key arrives while the first still waits for its value.
  With key_key{[](Formatter& f) { return f.debug_map().key(1).key(2).finish(); }};
  // The value 2 completes the entry, so the 3 has no key to belong to.
  With value_value{[](Formatter& f) { return f.debug_map().key(1).value(2).value(3).finish(); }};
  With value_first{[](Formatter& f) { return f.debug_map().value(3).finish(); }};
  // One complete entry does not excuse the lone key after it: finish checks the state of the last
  // entry, not whether there was one.
  With partial{[](Formatter& f) { return f.debug_map().entry(1, 2).key(3).finish(); }};
  // Ending with dots makes the same check, so a missing value cannot be hidden behind them.
  With partial_non_exhaustive{[](Formatter& f) { return f.debug_map().key(3).finish_non_exhaustive(); }};
  KELP_EXPECT_PANIC((void)kelp::format("{:?}", key_key),
                    "attempted to begin a new map entry without completing the previous one");
  KELP_EXPECT_PANIC((void)kelp::format("{:?}", value_value), "attempted to format a map value before its key");
  KELP_EXPECT_PANIC((void)kelp::format("{:#?}", value_first), "attempted to format a map value before its key");
  KELP_EXPECT_PANIC((void)kelp::format("{:?}", partial), "attempted to finish a map with a partial entry");
  KELP_EXPECT_PANIC((void)kelp::format("{:#?}", partial_non_exhaustive),
                    "attempted to finish a map with a partial entry");
}

// The shortcuts against the builders, for every field count and both forms.
TEST(DebugBuilders, ShortcutsWriteWhatTheBuildersWrite) {
  const int a = 1;
  const Str b = "two";
  const char32_t c = U'3';
  const Point d{4, 4};
  const bool e = false;
  // DebugValue lets values of five different types share one array, so the loops and spans below
  // can take the first n of them. Elements are also accepted where field_with takes a callable.
  const kelp::fmt::DebugValue vals[] = {a, b, c, d, e};
  const Str names[] = {"a", "b", "c", "d", "e"};

  using Fn = std::function<Result(Formatter&)>;
  struct Case {
    Fn shortcut;
    std::size_t fields;
  };
  const Case structs[] = {
      {[&](Formatter& f) { return f.debug_struct_field1_finish("S", "a", a); }, 1},
      {[&](Formatter& f) { return f.debug_struct_field2_finish("S", "a", a, "b", b); }, 2},
      {[&](Formatter& f) { return f.debug_struct_field3_finish("S", "a", a, "b", b, "c", c); }, 3},
      {[&](Formatter& f) { return f.debug_struct_field4_finish("S", "a", a, "b", b, "c", c, "d", d); }, 4},
      {[&](Formatter& f) { return f.debug_struct_field5_finish("S", "a", a, "b", b, "c", c, "d", d, "e", e); }, 5},
  };
  const Case tuples[] = {
      {[&](Formatter& f) { return f.debug_tuple_field1_finish("T", a); }, 1},
      {[&](Formatter& f) { return f.debug_tuple_field2_finish("T", a, b); }, 2},
      {[&](Formatter& f) { return f.debug_tuple_field3_finish("T", a, b, c); }, 3},
      {[&](Formatter& f) { return f.debug_tuple_field4_finish("T", a, b, c, d); }, 4},
      {[&](Formatter& f) { return f.debug_tuple_field5_finish("T", a, b, c, d, e); }, 5},
  };
  // Captures n by copy, because the With is rendered after this lambda has returned and its
  // parameter is gone. The arrays names and vals belong to the test and can be held by reference.
  auto by_builder_struct = [&](std::size_t n) {
    return With{[&, n](Formatter& f) {
      auto s = f.debug_struct("S");
      // The builder keeps its own state between calls, so the fields can be added in a loop and
      // the returned reference or value ignored.
      for (std::size_t i = 0; i < n; ++i) s.field_with(names[i], vals[i]);
      return s.finish();
    }};
  };
  // The name is a parameter too, so it is copied into the callable along with n.
  auto by_builder_tuple = [&](Str name, std::size_t n) {
    return With{[&, name, n](Formatter& f) {
      auto t = f.debug_tuple(name);
      for (std::size_t i = 0; i < n; ++i) t.field_with(vals[i]);
      return t.finish();
    }};
  };
  for (const auto& k : structs) {
    SCOPED_TRACE(k.fields);
    With shortcut{k.shortcut};
    // The form for any number of fields takes the names and the values as two spans, which must
    // have the same length; both are cut to k.fields here.
    With slices{[&](Formatter& f) {
      return f.debug_struct_fields_finish("S", std::span(names, k.fields), std::span(vals, k.fields));
    }};
    for (auto* form : {"{:?}", "{:#?}"}) {
      // The third character tells the two forms apart: # in the pretty one and ? in the compact
      // one. The variable only selects the branch, and each call of format gets its own literal.
      std::string want = form[2] == '#' ? S(kelp::format("{:#?}", by_builder_struct(k.fields)))
                                        : S(kelp::format("{:?}", by_builder_struct(k.fields)));
      std::string got = form[2] == '#' ? S(kelp::format("{:#?}", shortcut)) : S(kelp::format("{:?}", shortcut));
      std::string got_slices = form[2] == '#' ? S(kelp::format("{:#?}", slices)) : S(kelp::format("{:?}", slices));
      EXPECT_EQ(got, want);
      EXPECT_EQ(got_slices, want);
    }
  }
  for (const auto& k : tuples) {
    SCOPED_TRACE(k.fields);
    With shortcut{k.shortcut};
    With slices{[&](Formatter& f) { return f.debug_tuple_fields_finish("T", std::span(vals, k.fields)); }};
    EXPECT_EQ(S(kelp::format("{:?}", shortcut)), S(kelp::format("{:?}", by_builder_tuple("T", k.fields))));
    EXPECT_EQ(S(kelp::format("{:#?}", shortcut)), S(kelp::format("{:#?}", by_builder_tuple("T", k.fields))));
    EXPECT_EQ(S(kelp::format("{:?}", slices)), S(kelp::format("{:?}", by_builder_tuple("T", k.fields))));
  }
  // The anonymous one-tuple keeps its comma through the shortcut.
  With one{[&](Formatter& f) { return f.debug_tuple_fields_finish("", std::span(vals, 1)); }};
  EXPECT_EQ(S(kelp::format("{:?}", one)), "(1,)");
  // The checks above compare two outputs of the library with each other. This one ties the
  // five-field shortcut to a written text, so an error common to both ways would show up.
  EXPECT_EQ(S(kelp::format("{:?}", With{structs[4].shortcut})), "S { a: 1, b: \"two\", c: '3', d: Point { x: 4, y: 4 }, e: false }");
}

TEST(DebugBuilders, FieldsFinishWithUnequalSlicesPanics) {
  const int one = 1, two = 2;
  const kelp::fmt::DebugValue vals[] = {one, two, one};
  const Str names[] = {"a", "b"};
  // Two names meet three values, so the panic text reports 2 on the left and 3 on the right.
  With w{[&](Formatter& f) { return f.debug_struct_fields_finish("S", names, vals); }};
  KELP_EXPECT_PANIC((void)kelp::format("{:?}", w), "assertion `left == right` failed\n  left: 2\n right: 3");
}

TEST(AssertEq, MessageShowsBothSidesAndTheCallersLine) {
  int two = 2;
  KELP_ASSERT_EQ(two, 2);
  KELP_ASSERT_NE(two, 3);
  KELP_EXPECT_PANIC_HERE(KELP_ASSERT_EQ(two, 3), "assertion `left == right` failed\n  left: 2\n right: 3");
  // The operands are shown in their Debug form, which is why the strings appear in quotes.
  const char* ne = "assertion `left != right` failed\n  left: \"a\"\n right: \"a\"";
  KELP_EXPECT_PANIC_HERE(KELP_ASSERT_NE(Str("a"), Str("a")), ne);
}

// A sink that fails from its `fail_at`-th write on and records everything.
class FailingSink final : public kelp::fmt::Write {
 public:
  // The count starts at zero: with fail_at 2, writes 0 and 1 succeed, and write 2 and those after
  // it fail.
  explicit FailingSink(std::size_t fail_at) : fail_at_(fail_at) {}
  Result write_str(Str s) override {
    // The counter goes up for a refused write as well, so calls tells whether anything was tried
    // after the failure. The text of a refused write is not recorded.
    if (calls_++ >= fail_at_) return kelp::fmt::Error{};
    text_ += s.as_string_view();
    return Result::ok();
  }
  std::size_t calls() const { return calls_; }
  const std::string& text() const { return text_; }

 private:
  std::size_t fail_at_, calls_ = 0;
  std::string text_;
};

// After the first failing write nothing more is attempted, whichever write
// fails, and the failure comes back out of finish.
TEST(DebugBuilders, StopAtTheFirstFailure) {
  // The values mix nested structures, keys given separately and non-exhaustive endings, so the
  // failing write can fall on a name, a separator, an indent or a closing bracket.
  const With values[] = {
      {[](Formatter& f) { return kelp::fmt::Debug<Segment>::fmt(Segment{"s", {1, 2}, {3, 4}}, f); }},
      {[](Formatter& f) { return f.debug_tuple("T").field(1).field(Point{1, 2}).finish_non_exhaustive(); }},
      {[](Formatter& f) { return f.debug_list().entry(1).entry(Point{1, 2}).finish(); }},
      {[](Formatter& f) { return f.debug_set().entry(1).entry(2).finish_non_exhaustive(); }},
      {[](Formatter& f) { return f.debug_map().entry(Point{1, 2}, 1).key(2).value(3).finish(); }},
  };
  for (bool pretty : {false, true}) {
    kelp::fmt::FormattingOptions opts;
    opts.set_flag(kelp::fmt::flags::ALTERNATE, pretty);
    for (std::size_t v = 0; v < std::size(values); ++v) {
      // The limit is the largest size_t, so no write fails here. This run supplies the number of
      // writes and the complete text for the loop below.
      FailingSink full(~std::size_t{0});
      Formatter ff(full, opts);
      ASSERT_TRUE(values[v].render(ff).is_ok());
      // Moves the failure through each write of the good run, one at a time, with a fresh sink and
      // formatter for each.
      for (std::size_t k = 0; k < full.calls(); ++k) {
        SCOPED_TRACE(testing::Message() << "value " << v << " pretty " << pretty << " failing write " << k);
        FailingSink sink(k);
        Formatter f(sink, opts);
        EXPECT_TRUE(values[v].render(f).is_err());
        // There are k accepted writes and the refused one. A larger count would mean that a
        // builder went on writing after the error.
        EXPECT_EQ(sink.calls(), k + 1);
        // What got through before the failure must be the beginning of the complete text.
        EXPECT_EQ(sink.text(), full.text().substr(0, sink.text().size()));
      }
    }
  }
}

// PadAdapter against a plain reference: four spaces before every line that
// starts, however the text is split into writes.
TEST(PadAdapter, IndentsEveryLineAcrossWrites) {
  std::mt19937 rng(20261220);
  // The newline is listed twice among six characters, so about one draw in three ends a line, and
  // empty lines are common.
  const char alphabet[] = "ab\n\n x";
  for (int round = 0; round < 500; ++round) {
    std::string text;
    std::size_t n = rng() % 40;
    for (std::size_t i = 0; i < n; ++i) {
      // Subtracting one leaves out the terminating zero, which sizeof counts.
      text += alphabet[rng() % (sizeof alphabet - 1)];
    }
    // Reference.
    std::string want;
    // Starts as true, so the first line is indented too. The four spaces wait for the next
    // character: "a\n" gives no indent after its newline, while "\n\n" gives one before each
    // newline.
    bool at_start = true;
    for (char c : text) {
      if (at_start) want += "    ";
      want += c;
      at_start = c == '\n';
    }
    // Through the adapter, in random pieces, some as single characters.
    kelp::String out;
    kelp::string::StringWriter inner(out);
    // The flag lives outside the adapter, which updates it as it writes. It must start as true for
    // the first line to be indented, and the test reads it at the end.
    bool on_newline = true;
    kelp::fmt::PadAdapter pad(inner, on_newline);
    std::size_t i = 0;
    while (i < text.size()) {
      if (rng() % 4 == 0) {
        ASSERT_TRUE(pad.write_char(static_cast<unsigned char>(text[i])).is_ok());
        ++i;
        continue;
      }
      // A length of zero is possible and passes an empty write to the adapter. The position then
      // stays where it was and the loop draws again. The minimum keeps the last piece inside the
      // text.
      std::size_t len = std::min<std::size_t>(text.size() - i, rng() % 24);
      // The alphabet is plain ASCII, so a cut at any offset leaves valid UTF-8, as the unchecked
      // constructor requires.
      ASSERT_TRUE(pad.write_str(Str::from_utf8_unchecked(text.data() + i, len)).is_ok());
      i += len;
    }
    ASSERT_EQ(S(out), want) << "text: " << text;
    // The flag is true when the next character would begin a line: after a final newline, or when
    // nothing was written at all.
    EXPECT_EQ(on_newline, text.empty() || text.back() == '\n');
  }
}

TEST(PadAdapter, NestsAndSharesTheState) {
  kelp::String out;
  kelp::string::StringWriter inner(out);
  // Each level needs a flag of its own, because the nested adapter writes its spaces through the
  // outer one, which must itself know whether a line has begun.
  bool outer_state = true, inner_state = true;
  kelp::fmt::PadAdapter outer(inner, outer_state);
  kelp::fmt::PadAdapter nested(outer, inner_state);
  // Both layers add four spaces, so each line starts with eight. After the last newline both flags
  // are true again.
  ASSERT_TRUE(nested.write_str("a\nb\n").is_ok());
  // Writing directly to the outer adapter passes only one layer, so c gets four spaces.
  ASSERT_TRUE(outer.write_str("c").is_ok());
  EXPECT_EQ(S(out), "        a\n        b\n    c");
  // Writing nothing changes nothing.
  ASSERT_TRUE(outer.write_str("").is_ok());
  // The line with c is still open, and the empty write must not have set the flag back to true.
  EXPECT_FALSE(outer_state);
  EXPECT_EQ(S(out), "        a\n        b\n    c");
  // The adapter's formatter keeps the options.
  kelp::fmt::FormattingOptions opts(kelp::fmt::flags::DEFAULT | kelp::fmt::flags::WIDTH, 4, 0);
  Formatter f(inner, opts);
  // A new flag means that this adapter takes itself to be at the start of a line, although out
  // ends in the middle of one. So four spaces of indent follow the c, and then the x padded to
  // width 4 with three more.
  bool state = true;
  kelp::fmt::PadAdapter pad(inner, state);
  Formatter wrapped = pad.wrap(f);
  EXPECT_EQ(wrapped.options(), opts);
  ASSERT_TRUE(wrapped.pad("x").is_ok());
  EXPECT_EQ(S(out), "        a\n        b\n    c    x   ");
}

}  // namespace
