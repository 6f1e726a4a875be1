// io::Error: the packed word, the errno table, Display and Debug of the four
// representations, custom error objects and their drop, and the one-word
// io::Result<void>.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include <kelp/ffi/c_string.hpp>
#include <kelp/fmt/format.hpp>
#include <kelp/io/error.hpp>
#include <kelp/sys/io/error/unix.hpp>

#include "support/panic_capture.hpp"

// The int-returning POSIX form of strerror_r under its glibc symbol. g++ defines _GNU_SOURCE,
// under which plain strerror_r is the variant that returns char* and may leave the buffer
// untouched, so this one is declared by hand.
extern "C" int __xpg_strerror_r(int errnum, char* buf, std::size_t buflen) noexcept;

namespace {

using kelp::io::Error;
using kelp::io::ErrorKind;
namespace unix_error = kelp::sys::io::error::unix;

// The formatted string is a temporary that dies with the statement, so its view is copied into a
// std::string, which gtest can also print on a mismatch.
template <class T>
std::string Disp(const T& v) {
  return std::string(kelp::format("{}", v).as_string_view());
}
template <class T>
std::string Dbg(const T& v) {
  return std::string(kelp::format("{:?}", v).as_string_view());
}
template <class T>
std::string Pretty(const T& v) {
  return std::string(kelp::format("{:#?}", v).as_string_view());
}

// The C library's own text, obtained the documented way.
std::string strerror_text(int code) {
  char buf[128];
  std::memset(buf, 0, sizeof buf);
  // For a number it does not know, the function still writes a text such as "Unknown error 200"
  // but returns EINVAL, which is positive. Demanding 0 would fail the unknown codes that
  // ErrorFormat.OsError passes in.
  EXPECT_GE(__xpg_strerror_r(code, buf, sizeof buf), 0);
  return std::string(buf, ::strnlen(buf, sizeof buf));
}

// ---------------------------------------------------------------------------
// The errno table.

struct ErrnoCase {
  int errnum;
  ErrorKind kind;
};

// Plain Linux numbers, not errno macros. Several may share a kind: 1 and 13 are both
// PermissionDenied, 38 and 95 both Unsupported. The list is used both ways, since a number left
// out, such as 5, must decode to Uncategorized; a new mapping between -300 and 300 therefore needs
// a row here or the second test fails.
constexpr ErrnoCase LISTED[] = {
    {1, ErrorKind::PermissionDenied},      {2, ErrorKind::NotFound},
    {4, ErrorKind::Interrupted},           {7, ErrorKind::ArgumentListTooLong},
    {11, ErrorKind::WouldBlock},           {12, ErrorKind::OutOfMemory},
    {13, ErrorKind::PermissionDenied},     {16, ErrorKind::ResourceBusy},
    {17, ErrorKind::AlreadyExists},        {18, ErrorKind::CrossesDevices},
    {20, ErrorKind::NotADirectory},        {21, ErrorKind::IsADirectory},
    {22, ErrorKind::InvalidInput},         {26, ErrorKind::ExecutableFileBusy},
    {27, ErrorKind::FileTooLarge},         {28, ErrorKind::StorageFull},
    {29, ErrorKind::NotSeekable},          {30, ErrorKind::ReadOnlyFilesystem},
    {31, ErrorKind::TooManyLinks},         {32, ErrorKind::BrokenPipe},
    {35, ErrorKind::Deadlock},             {36, ErrorKind::InvalidFilename},
    {38, ErrorKind::Unsupported},          {39, ErrorKind::DirectoryNotEmpty},
    {40, ErrorKind::FilesystemLoop},       {95, ErrorKind::Unsupported},
    {98, ErrorKind::AddrInUse},            {99, ErrorKind::AddrNotAvailable},
    {100, ErrorKind::NetworkDown},         {101, ErrorKind::NetworkUnreachable},
    {103, ErrorKind::ConnectionAborted},   {104, ErrorKind::ConnectionReset},
    {107, ErrorKind::NotConnected},        {110, ErrorKind::TimedOut},
    {111, ErrorKind::ConnectionRefused},   {113, ErrorKind::HostUnreachable},
    {115, ErrorKind::InProgress},          {116, ErrorKind::StaleNetworkFileHandle},
    {122, ErrorKind::QuotaExceeded},
};

TEST(ErrnoTable, ListedNumbersAndTheirNames) {
  // One row serves two names where Linux gives both the same number: 11 is EAGAIN and EWOULDBLOCK,
  // 95 is EOPNOTSUPP and ENOTSUP. A platform that numbers them otherwise stops at compile time.
  static_assert(EAGAIN == 11 && EWOULDBLOCK == 11 && ENOSYS == 38 && EOPNOTSUPP == 95 && ENOTSUP == 95);
  static_assert(ENAMETOOLONG == 36 && EDQUOT == 122 && ESTALE == 116);
  for (const ErrnoCase& c : LISTED) {
    SCOPED_TRACE(c.errnum);
    EXPECT_EQ(unix_error::decode_error_kind(c.errnum), c.kind);
    EXPECT_EQ(Error::from_errno(c.errnum).kind(), c.kind);
  }
}

TEST(ErrnoTable, EveryOtherNumberIsUncategorized) {
  // Every number from -300 to 300 that the table does not list, plus the
  // extremes of the type.
  auto listed = [](int n) {
    for (const ErrnoCase& c : LISTED)
      if (c.errnum == n) return true;
    return false;
  };
  for (int n = -300; n <= 300; ++n) {
    if (listed(n)) continue;
    SCOPED_TRACE(n);
    EXPECT_EQ(unix_error::decode_error_kind(n), ErrorKind::Uncategorized);
    EXPECT_EQ(Error::from_errno(n).kind(), ErrorKind::Uncategorized);
  }
  // Numbers a careless lookup could take for listed ones: 0x100 + 2 shares its low byte with 2
  // (NotFound), -2 is 2 without its sign, and 0x7B is 123, one past the last row. Negating INT_MIN
  // would overflow.
  for (int n : {INT_MIN, INT_MIN + 1, INT_MAX, 0x7B, 0x100 + 2, -2}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(unix_error::decode_error_kind(n), ErrorKind::Uncategorized);
  }
}

// ---------------------------------------------------------------------------
// The packed word.

TEST(ErrorRepr, OneWordWithFourTags) {
  // Result<void> adds no space to the word because a zero word is left free to mean success.
  // Copying is ruled out since a custom error owns an object that two copies would both destroy.
  static_assert(sizeof(Error) == 8);
  static_assert(sizeof(kelp::io::Result<void>) == 8);
  static_assert(!std::is_copy_constructible_v<Error> && std::is_move_constructible_v<Error>);

  // The low two bits are the tag, 2 for an OS error, and the upper half is the code as a 32-bit
  // pattern. Code 2 gives 0x0000000200000002, and -1 gives 0xFFFFFFFF00000002, with no sign bits
  // spilling into the tag.
  EXPECT_EQ(Error::from_errno(2).repr(), (std::uint64_t{2} << 32) | 2);
  EXPECT_EQ(Error::from_errno(-1).repr(), (std::uint64_t{0xFFFFFFFF} << 32) | 2);
  // Tag 3 is a bare kind with the enumerator's value in the upper half. Other is 40 there and
  // NotFound is 0, so reordering the enumerators changes these words.
  EXPECT_EQ(Error(ErrorKind::Other).repr(), (std::uint64_t{40} << 32) | 3);
  EXPECT_EQ(Error(ErrorKind::NotFound).repr(), std::uint64_t{3});

  // A static message has tag 0, so only being nonzero tells its word apart from success.
  const Error s = KELP_IO_CONST_ERROR(ErrorKind::InvalidData, "bad bytes");
  EXPECT_EQ(s.repr() & 3, 0u);
  EXPECT_NE(s.repr(), 0u);
  const Error c = Error::new_(ErrorKind::Other, "x");
  EXPECT_EQ(c.repr() & 3, 1u);
}

TEST(ErrorRepr, KindOsCodeAndInterrupted) {
  struct Case {
    Error error;
    ErrorKind kind;
    // Present only for errors built from an errno; code 0 gives Some(0), which is distinct from
    // None.
    kelp::Option<std::int32_t> code;
    bool interrupted;
  };
  // Error cannot be copied, so the elements are built in place from temporaries and the loop below
  // takes them by reference.
  Case cases[] = {
      {Error::from_errno(EINTR), ErrorKind::Interrupted, kelp::Some(EINTR), true},
      {Error::from_errno(EAGAIN), ErrorKind::WouldBlock, kelp::Some(EAGAIN), false},
      {Error::from_errno(0), ErrorKind::Uncategorized, kelp::Some(0), false},
      {Error::from_errno(-7), ErrorKind::Uncategorized, kelp::Some(-7), false},
      {Error(ErrorKind::Interrupted), ErrorKind::Interrupted, kelp::None, true},
      {Error(ErrorKind::TimedOut), ErrorKind::TimedOut, kelp::None, false},
      {KELP_IO_CONST_ERROR(ErrorKind::Interrupted, "stop"), ErrorKind::Interrupted, kelp::None, true},
      {KELP_IO_CONST_ERROR(ErrorKind::WriteZero, "zero"), ErrorKind::WriteZero, kelp::None, false},
      {Error::new_(ErrorKind::Interrupted, "x"), ErrorKind::Interrupted, kelp::None, true},
      {Error::new_(ErrorKind::UnexpectedEof, "y"), ErrorKind::UnexpectedEof, kelp::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Dbg(c.error));
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_TRUE(c.error.os_code() == c.code);
    EXPECT_EQ(c.error.is_interrupted(), c.interrupted);
  }
}

TEST(ErrorRepr, LastErrnoReadsTheThreadsErrno) {
  errno = ENOENT;
  const Error e = Error::last_errno();
  EXPECT_TRUE(e.os_code() == kelp::Some(ENOENT));
  EXPECT_EQ(e.kind(), ErrorKind::NotFound);
}

TEST(ErrorRepr, MovingTransfersTheWord) {
  Error a = Error::new_(ErrorKind::Other, "moved");
  // An unchanged word after each move means the owned record changed hands without being allocated
  // again.
  const std::uint64_t word = a.repr();
  Error b = std::move(a);
  EXPECT_EQ(b.repr(), word);
  Error c = Error::from_errno(5);
  c = std::move(b);
  EXPECT_EQ(c.repr(), word);
  EXPECT_EQ(Disp(c), "moved");
}

// ---------------------------------------------------------------------------
// Display and Debug.

TEST(ErrorFormat, OsError) {
  // Three listed codes, then 0, 200, 4096 and -1, whose kind is Uncategorized. The message is the
  // C library's own, so the expected text comes from strerror_text.
  for (int code : {2, 13, 22, 0, 200, 4096, -1}) {
    SCOPED_TRACE(code);
    const Error e = Error::from_errno(code);
    const std::string text = strerror_text(code);
    EXPECT_EQ(Disp(e), text + " (os error " + std::to_string(code) + ")");
    const std::string kind = Dbg(e.kind());
    EXPECT_EQ(Dbg(e), "Os { code: " + std::to_string(code) + ", kind: " + kind + ", message: \"" + text + "\" }");
    EXPECT_EQ(Pretty(e), "Os {\n    code: " + std::to_string(code) + ",\n    kind: " + kind + ",\n    message: \"" +
                             text + "\",\n}");
  }
  // Spelled out in full, so a mistake shared by both sides of the comparisons above would show
  // here. It needs the C locale's English message.
  EXPECT_EQ(Dbg(Error::from_errno(2)), "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
}

TEST(ErrorFormat, KindOnly) {
  EXPECT_EQ(Disp(Error(ErrorKind::NotFound)), "entity not found");
  EXPECT_EQ(Dbg(Error(ErrorKind::NotFound)), "Kind(NotFound)");
  EXPECT_EQ(Pretty(Error(ErrorKind::NotFound)), "Kind(\n    NotFound,\n)");
  EXPECT_EQ(Dbg(Error(ErrorKind::Uncategorized)), "Kind(Uncategorized)");
}

TEST(ErrorFormat, StaticMessage) {
  const Error e = KELP_IO_CONST_ERROR(ErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
  EXPECT_EQ(Disp(e), "file name contained an unexpected NUL byte");
  EXPECT_EQ(Dbg(e), "Error { kind: InvalidInput, message: \"file name contained an unexpected NUL byte\" }");
  EXPECT_EQ(Pretty(e),
            "Error {\n    kind: InvalidInput,\n    message: \"file name contained an unexpected NUL byte\",\n}");
  const Error q = KELP_IO_CONST_ERROR(ErrorKind::Other, "say \"hi\"\n");
  EXPECT_EQ(Dbg(q), "Error { kind: Other, message: \"say \\\"hi\\\"\\n\" }");
}

TEST(ErrorFormat, StringError) {
  const Error e = Error::new_(ErrorKind::Other, "x");
  EXPECT_EQ(Disp(e), "x");
  EXPECT_EQ(Dbg(e), "Custom { kind: Other, error: \"x\" }");
  EXPECT_EQ(Pretty(e), "Custom {\n    kind: Other,\n    error: \"x\",\n}");
  // The text itself is the custom object, so get_ref finds one, but that object wraps nothing and
  // has no source or cause.
  EXPECT_EQ(e.source(), nullptr);
  EXPECT_EQ(e.cause(), nullptr);
  ASSERT_NE(e.get_ref(), nullptr);

  // Text of unknown encoding is copied, invalid sequences replaced.
  std::string bytes = "ok\xFF!";
  // 0xFF cannot occur in UTF-8, so that one byte becomes U+FFFD. Overwriting the buffer afterwards
  // shows that b holds its own copy.
  const Error b = Error::new_(ErrorKind::Other, bytes);
  bytes.assign("changed");
  EXPECT_EQ(Disp(b), "ok\uFFFD!");
  const char* c_text = "from C";
  EXPECT_EQ(Dbg(Error::new_(ErrorKind::Other, c_text)), "Custom { kind: Other, error: \"from C\" }");
  EXPECT_EQ(Disp(Error::new_(ErrorKind::Other, std::string_view("view"))), "view");

  const Error q = Error::new_(ErrorKind::InvalidData, kelp::String::from("tab\there \"q\" \\"));
  EXPECT_EQ(Disp(q), "tab\there \"q\" \\");
  EXPECT_EQ(Dbg(q), "Custom { kind: InvalidData, error: \"tab\\there \\\"q\\\" \\\\\" }");
}

// Error::other takes every text form Error::new_ takes, the string literal
// included (its check runs at the call).
TEST(ErrorFormat, OtherTakesEveryTextForm) {
  const char* c_text = "c";
  const std::string std_text = "std \xFF";
  const Error errors[] = {
      Error::other("literal"),
      Error::other(kelp::Str("str")),
      Error::other(kelp::String::from("string")),
      Error::other(std_text),
      Error::other(std::string_view("view")),
      Error::other(c_text),
  };
  // Matched to errors by index. The loop runs over the size of errors, so a case added there needs
  // its text at the same place here, or want is read past its end.
  const char* const want[] = {"literal", "str", "string", "std \uFFFD", "view", "c"};
  for (std::size_t i = 0; i < std::size(errors); ++i) {
    SCOPED_TRACE(want[i]);
    EXPECT_EQ(errors[i].kind(), ErrorKind::Other);
    EXPECT_EQ(Disp(errors[i]), want[i]);
  }
}

TEST(ErrorFormat, PaddingAppliesToTextsButNotToOsOrKindErrors) {
  // The outer Disp only turns the formatted string into a std::string. Width 6 puts three spaces
  // before "abc", precision 2 cuts it to "ab", and fill * with width 5 adds three stars after
  // "ab".
  EXPECT_EQ(Disp(kelp::format("[{:>6}]", KELP_IO_CONST_ERROR(ErrorKind::Other, "abc"))), "[   abc]");
  EXPECT_EQ(Disp(kelp::format("[{:.2}]", KELP_IO_CONST_ERROR(ErrorKind::Other, "abc"))), "[ab]");
  EXPECT_EQ(Disp(kelp::format("[{:*<5}]", Error::new_(ErrorKind::Other, "ab"))), "[ab***]");
  // These two forms ignore the spec: width 30 adds no spaces and precision 3 cuts nothing.
  EXPECT_EQ(Disp(kelp::format("[{:>30}]", Error(ErrorKind::Other))), "[other error]");
  EXPECT_EQ(Disp(kelp::format("[{:.3}]", Error::from_errno(2))),
            "[" + strerror_text(2) + " (os error 2)]");
}

// ---------------------------------------------------------------------------
// Custom error objects.

// A value type with its own Display and Debug, wrapped as an error object.
struct Slot {
  int index;
};

}  // namespace

// A specialisation must be declared in a namespace that encloses kelp::fmt, so the unnamed
// namespace is closed before the two traits and reopened after them.
template <> struct kelp::fmt::Display<Slot> {
  static kelp::fmt::Result fmt(const Slot& s, kelp::fmt::Formatter& f) {
    return kelp::format_to(f.sink(), "slot {} is taken", s.index);
  }
};
template <> struct kelp::fmt::Debug<Slot> {
  static kelp::fmt::Result fmt(const Slot& s, kelp::fmt::Formatter& f) {
    // Building on f itself keeps its alternate flag, which indents the nested Slot one level
    // deeper in the pretty form.
    return f.debug_struct("Slot").field("index", s.index).finish();
  }
};

namespace {

// An error class of its own: counts its destructions, optionally wraps
// another error object as its source, optionally throws from its destructor.
int g_drops = 0;

class Wrapped final : public kelp::error::Error {
 public:
  explicit Wrapped(const kelp::error::Error* source = nullptr, bool throw_on_drop = false)
      : source_(source), throw_on_drop_(throw_on_drop) {}
  // The source is marked and loses its throw flag, so temporaries on the way into an io::Error
  // neither count as drops nor throw. Only the final holder does.
  Wrapped(Wrapped&& o) noexcept : source_(o.source_), throw_on_drop_(std::exchange(o.throw_on_drop_, false)) {
    o.moved_ = true;
  }
  // Destructors are noexcept by default and a throw would end the program, so the marker is needed
  // for the unwinding test. Counting comes before the throw, so a throwing drop is counted too.
  ~Wrapped() KELP_MAY_PANIC override {
    if (!moved_) ++g_drops;
    if (throw_on_drop_) throw 42;
  }
  kelp::fmt::Result display(kelp::fmt::Formatter& f) const override { return f.pad("wrapped"); }
  kelp::fmt::Result debug(kelp::fmt::Formatter& f) const override { return f.write_str("Wrapped"); }
  const kelp::error::Error* source() const noexcept override { return source_; }

 private:
  const kelp::error::Error* source_;
  bool throw_on_drop_;
  bool moved_ = false;
};

TEST(CustomError, ValueWithFormattingTraits) {
  const Error e = Error::new_(ErrorKind::AlreadyExists, Slot{3});
  EXPECT_EQ(e.kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(Disp(e), "slot 3 is taken");
  EXPECT_EQ(Dbg(e), "Custom { kind: AlreadyExists, error: Slot { index: 3 } }");
  EXPECT_EQ(Pretty(e), "Custom {\n    kind: AlreadyExists,\n    error: Slot {\n        index: 3,\n    },\n}");
  EXPECT_EQ(e.source(), nullptr);
  const Error o = Error::other(Slot{9});
  EXPECT_EQ(o.kind(), ErrorKind::Other);
  EXPECT_EQ(Disp(o), "slot 9 is taken");
}

TEST(CustomError, SourceAndCauseAreTheInnerObjectsOwn) {
  // Declared before e and so destroyed after it, because Wrapped only borrows its source through a
  // pointer.
  const Wrapped root;
  const Error e = Error::new_(ErrorKind::Other, Wrapped(&root));
  ASSERT_NE(e.get_ref(), nullptr);
  EXPECT_EQ(e.source(), &root);
  EXPECT_EQ(e.cause(), &root);  // cause() defaults to source()
  EXPECT_NE(e.source(), e.get_ref());
  EXPECT_EQ(Disp(e), "wrapped");
  EXPECT_EQ(Dbg(e), "Custom { kind: Other, error: Wrapped }");
}

TEST(CustomError, DropRunsTheInnerDestructorOnce) {
  // The counter is shared between tests, and other Wrapped objects may have raised it.
  g_drops = 0;
  {
    Error e = Error::new_(ErrorKind::Other, Wrapped());
    Error moved = std::move(e);
    // The temporary passed to new_ is already gone but was marked as moved. At the brace both e
    // and moved are destroyed, yet just one of them owns the object.
    EXPECT_EQ(g_drops, 0);
  }
  EXPECT_EQ(g_drops, 1);
  {
    Error a = Error::new_(ErrorKind::Other, Wrapped());
    a = Error::new_(ErrorKind::Other, Wrapped());  // the first one goes here
    EXPECT_EQ(g_drops, 2);
    // A bare kind replaces the second object, which is destroyed. From then on a owns nothing, so
    // the count is still 3 after the brace.
    a = Error(ErrorKind::NotFound);
    EXPECT_EQ(g_drops, 3);
  }
  EXPECT_EQ(g_drops, 3);
}

TEST(CustomError, RecordIsFreedWhenTheInnerDropUnwinds) {
  // An unwinding destructor stands in for a panic; under AddressSanitizer a
  // leaked object or record fails the run.
  g_drops = 0;
  bool caught = false;
  try {
    // The throw comes from the destructor of e at the end of the try block. The temporary would
    // throw earlier had the move constructor not taken over its flag.
    Error e = Error::new_(ErrorKind::Other, Wrapped(nullptr, /*throw_on_drop=*/true));
  } catch (int v) {
    caught = v == 42;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(g_drops, 1);
}

TEST(CustomError, OverAlignedObject) {
  // 64 is more than plain operator new promises on common platforms, so the heap storage has to be
  // allocated with the object's own alignment.
  struct alignas(64) Wide {
    int v;
  };
  struct WideError final : kelp::error::Error {
    Wide w{7};
    kelp::fmt::Result display(kelp::fmt::Formatter& f) const override {
      // Runs on the stored object, not on the temporary, so the result is 0 only if the heap copy
      // is aligned.
      return kelp::format_to(f.sink(), "wide {} at {}", w.v, reinterpret_cast<std::uintptr_t>(this) % 64);
    }
    kelp::fmt::Result debug(kelp::fmt::Formatter& f) const override { return f.write_str("WideError"); }
  };
  const Error e = Error::new_(ErrorKind::Other, WideError{});
  EXPECT_EQ(Disp(e), "wide 7 at 0");
}

TEST(CustomError, FromNulError) {
  // The length is explicit, since a view made from the bare literal would end before the zero
  // byte.
  auto r = kelp::ffi::CString::new_(std::string_view("a\0b", 3));
  ASSERT_TRUE(r.is_err());
  const Error e(std::move(r).error());
  // The conversion yields the static-message form, so the position of the zero byte does not
  // appear in the texts.
  EXPECT_EQ(e.repr() & 3, 0u);
  EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(Disp(e), "data provided contains a nul byte");
  EXPECT_EQ(Dbg(e), "Error { kind: InvalidInput, message: \"data provided contains a nul byte\" }");
}

// ---------------------------------------------------------------------------
// io::Result.

kelp::io::Result<void> fails_with(int code) {
  if (code != 0) return kelp::Err(Error::from_errno(code));
  return {};
}

kelp::io::Result<int> chained(int code) {
  // Hands the error on early as a Result<int>; the 7 is reached only for code 0.
  KELP_TRY_VOID(fails_with(code));
  return 7;
}

TEST(IoResult, VoidIsOneWordWithZeroForSuccess) {
  kelp::io::Result<void> ok = fails_with(0);
  kelp::io::Result<void> err = fails_with(EPIPE);
  std::uint64_t word;
  std::memcpy(&word, &ok, sizeof word);
  EXPECT_EQ(word, 0u);
  std::memcpy(&word, &err, sizeof word);
  // EPIPE is 32, so the word is 0x0000002000000002, the same one a bare Error would hold.
  EXPECT_EQ(word, (std::uint64_t{EPIPE} << 32) | 2);
  EXPECT_TRUE(ok.is_ok());
  EXPECT_TRUE(err.is_err());
  EXPECT_EQ(err.error().kind(), ErrorKind::BrokenPipe);

  EXPECT_EQ(chained(0).value(), 7);
  EXPECT_EQ(chained(ENOENT).error().kind(), ErrorKind::NotFound);

  kelp::io::Result<void> moved = std::move(err);
  EXPECT_TRUE(moved.is_err());
  // The state is replaced in both directions: an error by success, then success by an error that
  // owns an object.
  moved = kelp::io::Result<void>();
  EXPECT_TRUE(moved.is_ok());
  moved = kelp::io::Result<void>(kelp::Err(Error::new_(ErrorKind::Other, "late")));
  EXPECT_EQ(Disp(moved.error()), "late");
}

TEST(IoResult, UnwrapPanicsWithTheDebugForm) {
  // The panic text ends in the Debug form, so an OS error shows its code, kind and message.
  KELP_EXPECT_PANIC(fails_with(EACCES).unwrap(),
                    "called `Result::unwrap()` on an `Err` value: Os { code: 13, kind: PermissionDenied, message: "
                    "\"Permission denied\" }");
  kelp::io::Result<int> r = kelp::Err(Error(ErrorKind::NotFound));
  KELP_EXPECT_PANIC((void)r.unwrap(), "called `Result::unwrap()` on an `Err` value: Kind(NotFound)");
}

}  // namespace
