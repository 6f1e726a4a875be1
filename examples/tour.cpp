// A short tour of what kelpstd does so far. `make demo` builds and runs it.
#include <kelp/fmt/debug_containers.hpp>
#include <kelp/kelp.hpp>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

using namespace kelp::literals;

namespace {

struct Point {
  int x, y;
};

// Has only a Debug form, so it prints through `{:?}` and `{:#?}`; its two points are rendered by
// the Debug form of Point.
struct Segment {
  Point from, to;
  kelp::Str label;
};

// A sink that counts what passes through it.
class CountingSink final : public kelp::fmt::Write {
 public:
  // Drops the text and keeps only the totals. It reports success each time, so this sink cannot
  // cut a format call short.
  kelp::fmt::Result write_str(kelp::Str s) override {
    ++calls;
    bytes += s.len();
    return kelp::fmt::Result::ok();
  }
  // `bytes` counts UTF-8 bytes, not characters, and `calls` counts the pieces handed over, not the
  // format_to calls: "2 + 2 = 4" is one format_to call and adds 9 bytes.
  std::size_t calls = 0, bytes = 0;
};

}  // namespace

// A user type opts into `{}` by specialising the Display trait.
template <>
struct kelp::fmt::Display<Point> {
  // Writes straight to the sink, past any width in `f`. That is why main pads a point by
  // formatting it to a string first: "(3, -4)" has 7 characters, so `{:>12}` puts 5 spaces before
  // it.
  static kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f) {
    return kelp::format_to(f.sink(), "({}, {})", p.x, p.y);
  }
};

// ... and into `{:?}` / `{:#?}` by describing itself with the debug builders.
template <>
struct kelp::fmt::Debug<Point> {
  static kelp::fmt::Result fmt(const Point& p, kelp::fmt::Formatter& f) {
    return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
  }
};
// Must stay below the specialisation for Point, which the `from` and `to` fields use: a
// specialisation has to be declared before its first use.
template <>
struct kelp::fmt::Debug<Segment> {
  static kelp::fmt::Result fmt(const Segment& s, kelp::fmt::Formatter& f) {
    return f.debug_struct("Segment").field("from", s.from).field("to", s.to).field("label", s.label).finish();
  }
};

namespace {

void tour_debug_and_text() {
  kelp::println("== debug forms, escaping and Unicode");
  const Segment seg{{0, 0}, {3, -4}, "tab\there"};
  kelp::println("{:?}", seg);
  kelp::println("{:#?}", seg);
  kelp::println("{:?} {:?} {:?} {:?}", U'\'', U'\u0301', "e\u0301 \"quoted\"", std::vector<int>{1, 2, 3});
  const std::uint8_t bytes[] = {'a', 0xFF, 'b'};
  kelp::println("lossy: {} / {:?}", kelp::bstr::ByteStr(bytes), kelp::bstr::ByteStr(bytes));
  // Cases where mapping letter by letter fails: in Unicode ß uppercases to two letters, a sigma at
  // the end of a word has its own lowercase form, and the digraph ǆ has a titlecase form distinct
  // from its uppercase.
  kelp::println("{} {} {}", kelp::str::to_uppercase("straße"), kelp::str::to_lowercase("ΌΣΟΣ"),
                    kelp::str::word_to_titlecase("ǆungla"));
  kelp::println("alphabetic('é') {}, numeric('Ⅻ') {}, uppercase('Ω') {}", kelp::char_::is_alphabetic(U'é'),
                    kelp::char_::is_numeric(U'Ⅻ'), kelp::char_::is_uppercase(U'Ω'));
}

// Returns a Result so that KELP_TRY can leave at the first failure; main prints that error and
// goes on with the tour.
kelp::io::Result<void> tour_errors_and_files() {
  kelp::println("== errors, descriptors, files and paths");
  auto e = kelp::io::Error::from_errno(ENOENT);
  kelp::println("{} / {:?}", e, e);
  kelp::println("{:?} / {:?}", kelp::io::Error(kelp::io::ErrorKind::NotFound),
                    kelp::io::Error::new_(kelp::io::ErrorKind::Other, "no more slots"));

  // A descriptor owned by FileDesc is closed exactly once, when it goes out of scope.
  const int raw = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  // errno has to be read at once, before another call can overwrite it.
  if (raw == -1) return kelp::Err(kelp::io::Error::last_errno());
  auto fd = kelp::os::fd::FileDesc::from_raw_fd(raw);
  kelp::Vec<std::uint8_t> maps;
  // Files under /proc report a size of 0, so the length is known only after reading to the end.
  KELP_TRY(std::size_t n, fd.read_to_end(maps));
  kelp::println("read {} bytes of /proc/self/maps through {:?}", n, fd);

  // A private directory, so that no one else's file or link can be in the way.
  char dir[] = "/tmp/kelp-tour-XXXXXX";
  // mkdtemp replaces the X characters in place, so `dir` must be a writable array and not a
  // pointer to a literal.
  if (::mkdtemp(dir) == nullptr) return kelp::Err(kelp::io::Error::last_errno());
  const kelp::PathBuf path = kelp::Path(dir).join("hello.txt");
  // Set up before the first write so that every later return, early ones included, removes the
  // directory. It only refers to `dir` and `path`, which are declared earlier and therefore
  // outlive it.
  struct Cleanup {
    const char* dir;
    const kelp::PathBuf& file;
    // The file goes first because rmdir removes only empty directories. Failures are ignored, as
    // when the write never created the file.
    ~Cleanup() {
      ::unlink(std::string(file.as_string_view()).c_str());
      ::rmdir(dir);
    }
  } cleanup{dir, path};
  KELP_TRY_VOID(kelp::fs::write(path, kelp::Str("Hello from kelpstd!\n")));
  KELP_TRY(kelp::String text, kelp::fs::read_to_string(path));
  kelp::println("read back {:?}", text);
  KELP_TRY(kelp::fs::Metadata m, kelp::fs::metadata(path));
  KELP_TRY(kelp::time::SystemTime modified, m.modified());
  kelp::println("{} bytes, {:?}, {:?}, modified {}s after the epoch", m.len(), m.file_type(), m.permissions(),
                    modified.duration_since(kelp::time::UNIX_EPOCH).unwrap().as_secs());
  KELP_TRY(kelp::fs::File log, kelp::fs::File::options().append(true).open(path));
  kelp::println("{:?}", log);
  // Not wrapped in KELP_TRY, since failure is the expected outcome here and would end the function
  // early.
  auto missing = kelp::fs::File::open("/no/such/dir/file");
  kelp::println("opening a missing file: {}", missing.error());

  const kelp::Path p = "/usr/lib/./x86_64-linux-gnu//libkelpstd.so.0";
  kelp::String parts;
  for (const auto& c : p.components()) parts.push_str(kelp::format("{:?} ", c));
  kelp::println("{}", parts);
  kelp::println("file name {:?}, extension {:?}, parent {}", p.file_name(), p.extension(),
                    p.parent().unwrap().display());
  return {};
}

}  // namespace

// The last step: a panic on a named thread. The hook prints the message,
// the thread's name and id and where it happened on standard error; the
// thread's join hands the payload back and the tour goes on.
void tour_panics() {
  kelp::println("== a panic on a named thread");
  std::size_t left = 3;
  // `left` is captured by value, so the thread keeps no reference to this frame; the message reads
  // "3 reports left unsent".
  auto h = kelp::thread::Builder().name(kelp::Str("reporter")).spawn([left] {
    KELP_PANIC("{} reports left unsent", left);
  });
  auto r = std::move(h).unwrap().join();
  if (r.is_err()) kelp::println("caught the panic of 'reporter': {:?}", r.error().as_str());
  auto c = kelp::panic::catch_unwind([] { return 7; });
  kelp::println("catch_unwind without a panic: {}", c.is_ok() ? *c : -1);
}

void tour_threads() {
  kelp::println("== threads");
  // A few named threads share one counter behind a mutex.
  kelp::sync::Mutex<int> total(0);
  kelp::Vec<kelp::thread::JoinHandle<kelp::thread::ThreadId>> workers;
  for (int i = 1; i <= 3; ++i) {
    // `i` is copied because the loop changes it, while `total` is shared by reference and so must
    // outlive the workers; the join loop below sees to that.
    auto spawned = kelp::thread::Builder().name(kelp::format("worker-{}", i)).spawn([&total, i] {
      *total.lock().unwrap() += i;
      return kelp::thread::current().id();
    });
    workers.push(std::move(spawned).unwrap());
  }
  for (auto& w : workers) {
    // Taken before the join, which consumes the handle. The id comes from the worker itself, as
    // its return value.
    const kelp::thread::Thread t = w.thread();
    const kelp::thread::ThreadId id = std::move(w).join().unwrap();
    kelp::println("joined {} ({:?}): {:?}", t.name().unwrap(), id, t);
  }
  // Scoped threads may borrow locals; the scope joins them.
  int squares[4] = {};
  // Each thread writes its own element, so the array needs no lock, and it is read only after the
  // scope has joined them.
  kelp::thread::scope([&](kelp::thread::Scope& s) {
    for (int i = 0; i < 4; ++i) s.spawn([&squares, i] { squares[i] = i * i; });
  });
  // Prints a total of 1 + 2 + 3 = 6. The length is still 3, because joining moved out of the
  // handles without removing them from the vector.
  kelp::println("total {} from {}; squares {} {} {} {}; this is {:?}", *total.lock().unwrap(), workers.len(),
                    squares[0], squares[1], squares[2], squares[3], kelp::thread::current());
}

int main() {
  kelp::println("== formatting: templates are compiled at compile time");
  kelp::println("{:<10}|{:^10}|{:>10}|", "left", "centre", "right");
  kelp::println("{:*^24}", " padded by characters ");
  // Width and precision count characters: "é" is two bytes but gets 4 spaces to fill 5, and
  // `{:>6.2}` cuts "naïve" to "na" before padding it.
  kelp::println("{:5}|{:.3}|{:>6.2}|", "é", "héllo", "naïve");

  kelp::println("== integers");
  unsigned v = 48879;
  int neg = -42;
  kelp::println("{} {:x} {:#X} {:#o} {:#b}", v, v, v, v, 5u);
  // The sign counts towards the width: -42 under `{:05}` gives -0042.
  kelp::println("{:+} {:05} {:<+6}| {:^7}|", 7, neg, 3, neg);
  // 9999 at two decimals carries into a new digit: 9.999e3 becomes 1.00e4.
  kelp::println("{:e} {:E} {:.2e}", 1200, -1200, 9999);
  kelp::num::u128 big = ~kelp::num::u128{0};
  // Shifted as unsigned, then converted: the lone top bit becomes -2^127.
  kelp::num::i128 low = static_cast<kelp::num::i128>(kelp::num::u128{1} << 127);
  kelp::println("u128 max {}\ni128 min {}", big, low);
  int width = 12;
  // `1$` and `2$` take width and precision from arguments 1 and 2: 48879 is padded to 12, and
  // "truncated" is cut to "tr".
  kelp::println("{0:>1$}| {3:.2$}|", v, width, 2, "truncated");

  kelp::println("== floating point: shortest digits that read back, or exactly rounded");
  kelp::println("{} {} {} {}", 0.1, 0.1 + 0.2, 1e21, 0.1f);
  kelp::println("{:?} {:?} {:?} {:?} {:?}", 1.0, 1e16, 1e-5, -0.0, 0.0 / 0.0);
  kelp::println("{:e} {:E} {:.3e} {:.2e}", 1234.5, 0.00012, 2.0 / 3.0, 0.0);
  // 0.5 and 2.5 are exact ties and go to the even digit, 0 and 2. The double nearest 0.35 lies
  // just below it, so one decimal gives 0.3.
  kelp::println("{:.0} {:.0} {:.1} {:.20}", 0.5, 2.5, 0.35, 0.1);
  kelp::println("{:+010.2}|{:>8}|{:05}|{:+}", -1.5, 1.5, 1.0 / 0.0, 3.0f);

  kelp::println("== user types and sinks");
  Point p{3, -4};
  kelp::println("a point: {}, padded: [{:>12}]", p, kelp::format("{}", p));
  CountingSink sink;
  (void)kelp::format_to(sink, "{} + {} = {}", 2, 2, 4);
  kelp::println("the counting sink saw {} writes, {} bytes", sink.calls, sink.bytes);
  kelp::String t = kelp::format("{:>8}|{:#x}"_f, "static", v);
  kelp::println("{} (the template bytes of that line sit in read-only storage)", t);

  kelp::println("== durations and clocks");
  using kelp::time::Duration;
  const Duration d = Duration::from_millis(1500);
  kelp::println("{:?} {:?} {:?} {:?}", d, Duration::from_micros(250), Duration::from_nanos(1001),
                    Duration::ZERO);
  // The first two values are ties at the requested precision: 999.9995 ms at three decimals and
  // 2.5 s at none.
  kelp::println("{:.3?} {:.0?} [{:>8?}] {:+?}", Duration::from_nanos(999'999'500), Duration::new_(2, 500'000'000),
                    Duration::MILLISECOND, Duration::MILLISECOND);
  kelp::println("checked: {} {}", d.checked_add(Duration::MAX).is_none(), d.checked_sub(d).is_some());
  const kelp::time::Instant start = kelp::time::Instant::now();
  const auto since = kelp::time::SystemTime::now().duration_since(kelp::time::UNIX_EPOCH);
  kelp::println("{} s since the epoch; the tour took {:.1?}", since.value().as_secs(), start.elapsed());

  kelp::println("== addresses");
  for (const char* text : {"192.168.0.1", "2001:db8:0:0:1:0:0:1", "::ffff:10.0.0.1", "[fe80::1%2]:8080", "1.2.3"}) {
    // The socket address is tried first. A bare IP address has no port, so it falls through to the
    // second parse; "1.2.3" fails both.
    auto addr = kelp::net::SocketAddr::from_str(text);
    if (addr.is_ok()) {
      kelp::println("{:<22} -> socket address {}", text, addr.value());
      continue;
    }
    auto ip = kelp::net::IpAddr::from_str(text);
    if (ip.is_ok())
      kelp::println("{:<22} -> {}, loopback {}, private {}", text, ip.value(), ip.value().is_loopback(),
                        ip.value().is_ipv4() && ip.value().v4().is_private());
    else
      kelp::println("{:<22} -> error: {}", text, ip.error());
  }

  kelp::println("== numbers from text");
  for (const char* text : {"8080", "-129", "99999999999x", "", "0x1F"}) {
    auto n = kelp::str::parse<std::int32_t>(text);
    // The text is quoted into a string first so that the width of 18 covers the quotes as well.
    if (n.is_ok()) kelp::println("{:<18} -> i32 {}", kelp::format("{:?}", text), n.value());
    else kelp::println("{:<18} -> i32 error: {} ({:?})", kelp::format("{:?}", text), n.error(), n.error());
  }
  // error() is read unchecked because 256 is one above the u8 maximum; "ff" below is 255 and just
  // fits.
  kelp::println("{:<18} -> u8 error: {}", "\"256\"", kelp::str::parse<std::uint8_t>("256").error());
  kelp::println("{:<18} -> u8 {}", "\"ff\" radix 16", kelp::num::from_str_radix<std::uint8_t>("ff", 16).value());
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, and 1e400 is beyond the largest
  // finite double.
  for (const char* text : {"2.5e-3", "9007199254740993", "-Infinity", "1e400", "1e", "1_000"}) {
    auto x = kelp::str::parse<double>(text);
    // Shortest text through std::to_chars here.
    char shown[32];
    // to_chars writes no terminator, so one is stored where it stopped; the `- 1` keeps a byte
    // free for it.
    if (x.is_ok()) *std::to_chars(shown, shown + sizeof shown - 1, x.value()).ptr = '\0';
    if (x.is_ok()) kelp::println("{:<18} -> f64 {}", kelp::format("{:?}", text), std::string(shown));
    else kelp::println("{:<18} -> f64 error: {}", kelp::format("{:?}", text), x.error());
  }
  kelp::println("bool {:?}, char {:?}, \"yes\" as bool: {}", kelp::str::parse<bool>("true").value(),
                    kelp::str::parse<char32_t>("é").value(), kelp::str::parse<bool>("yes").error());

  tour_debug_and_text();
  auto r = tour_errors_and_files();
  if (r.is_err()) kelp::println("error: {}", r.error());
  tour_threads();
  tour_panics();
  return 0;
}
