// A program as a user writes it: its own sink and its own type with Display,
// built against the installed package with -std=gnu++20.
#include <kelp/kelp.hpp>

#include <cstdio>
#include <string>

namespace {

// Collects everything into a std::string; refuses once `limit` bytes are in.
class Collector final : public kelp::fmt::Write {
 public:
  explicit Collector(std::size_t limit = std::string::npos) : limit_(limit) {}
  kelp::fmt::Result write_str(kelp::Str s) override {
    if (text.size() + s.len() > limit_) return kelp::fmt::Error{};
    text.append(s.data(), s.len());
    return {};
  }
  std::string text;

 private:
  std::size_t limit_;
};

struct Point {
  int x, y;
};

// A name honours the placeholder's width and alignment through pad().
struct Name {
  const char* text;
};

}  // namespace

template <> struct kelp::fmt::Display<Point> {
  static kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f) {
    return f.write_fmt(kelp::format_args("({}, {})", p.x, p.y));
  }
};

template <> struct kelp::fmt::Display<Name> {
  static kelp::fmt::Result fmt(const Name& n, kelp::fmt::Formatter& f) {
    return f.pad(kelp::Str::from_utf8_unchecked(n.text, std::char_traits<char>::length(n.text)));
  }
};

namespace {

int failures = 0;

// A logger that takes a checked format string and passes it on, the way a
// user wraps the library's formatting.
struct Log {
  std::string lines;
  template <class... Args>
  void line(kelp::FormatString<Args...> f, Args&&... args) {
    kelp::String s = kelp::format(f, args...);
    lines.append(s.data(), s.len());
    lines += '\n';
  }
  template <class... Args>
  void raw(kelp::fmt::FormatString<Args...> f, Args&&... args) {
    Collector c;
    (void)kelp::format_to(c, f, args...);
    lines += c.text;
  }
};

void expect(const char* what, const std::string& got, const char* want) {
  if (got != want) {
    std::fprintf(stderr, "%s: got \"%s\", want \"%s\"\n", what, got.c_str(), want);
    ++failures;
  }
}

}  // namespace

int main() {
  using namespace kelp::literals;

  Collector sink;
  kelp::fmt::Result r =
      kelp::format_to(sink, "{} {:>5}|{:<4}|{:x}", Point{3, -4}, Name{"ab"}, Name{"c"}, 255u);
  expect("format_to", sink.text, "(3, -4)    ab|c   |ff");
  if (r.is_err()) {
    std::fprintf(stderr, "format_to failed\n");
    ++failures;
  }

  Collector again;
  (void)kelp::format_to(again, "{}:{}"_f, Name{"p"}, Point{0, 1});
  expect("static form", again.text, "p:(0, 1)");

  kelp::String s = kelp::format("[{:^9}]", Name{"mid"});
  expect("format", std::string(s.as_string_view()), "[   mid   ]");

  // A sink that fails stops the formatting and the failure comes back.
  Collector small(4);
  r = kelp::format_to(small, "{}{}", Point{10, 20}, 1);
  if (!r.is_err()) {
    std::fprintf(stderr, "a failing sink did not fail the formatting\n");
    ++failures;
  }

  // Built at -O0 too, where the compile-time-only error paths of the inline
  // members are still emitted and must link.
  kelp::Str word = kelp::Str("kelp std").slice(5, 8);
  expect("Str::slice", std::string(word.as_string_view()), "std");

  // Types defined in a `unix` namespace, by the public names a gnu++ program
  // can spell.
  expect("fs::Mode", std::string(kelp::format("{:?}", kelp::fs::Mode(0100644)).as_string_view()),
         "0o100644 (-rw-r--r--)");
  const kelp::time::Timespec ts = kelp::time::Timespec::new_unchecked(1, 2);
  expect("time::Timespec", std::string(kelp::format("{:?}", ts).as_string_view()), "Timespec { tv_sec: 1, tv_nsec: 2 }");

  Log log;
  Point origin{0, 0};
  log.line("point {} named {:>4}", origin, Name{"o"});
  log.line("{:#x} of {}", 255u, "a string literal");
  log.line("from the static form: {}"_f, Point{1, 2});
  log.raw("[{:^5}]", Name{"r"});
  expect("wrapper", log.lines,
         "point (0, 0) named    o\n0xff of a string literal\nfrom the static form: (1, 2)\n[  r  ]");

  if (failures == 0) std::printf("user types: ok\n");
  return failures == 0 ? 0 : 1;
}
