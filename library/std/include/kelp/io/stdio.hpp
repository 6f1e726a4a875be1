// The standard streams and printing: kelp::print, kelp::println,
// kelp::eprint, kelp::eprintln, kelp::io::stdin(), stdout(), stderr().
//
//   int n = 3;
//   kelp::println("{} items", n);                        // checked at compile time
//   kelp::eprint("warning: {}\n", "low disk");
//   (void)kelp::io::write(kelp::io::stdout(), "{:>5}|\n", n);
//   kelp::String line;
//   auto got = kelp::io::stdin().read_line(line);        // Ok(0) at end of input
//   (void)got;
//
// Standard output is line-buffered (a 1024-byte LineWriter): every complete
// line is handed on at once, the text after the last newline waits. It is
// handed to the C library's `stdout` stream, so lines printed here and with
// printf keep their order whatever descriptor 1 is (the C stream buffers
// them a line at a time on a terminal, in blocks otherwise). Standard error
// is unbuffered: every write is one write(2) on descriptor 2. Standard input
// reads through an 8192-byte BufReader.
//
// A closed standard descriptor (EBADF) reads as an empty stream and writes
// as a sink. Any other failure to print makes print/println panic with
// "failed printing to stdout: <error>" (stderr for eprint/eprintln).
//
// Each stream has one lock, taken for a whole print: text printed by one
// call never interleaves with another thread's. The lock of stdout and
// stderr is reentrant: a Display that prints works, its text lands inside
// the outer text.
//
// Buffered output is flushed when the program ends normally (return from
// main, exit()); _exit(), abort() and a fatal signal lose it.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/format_args.hpp>
#include <kelp/fmt/format_string.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/buffered.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/read.hpp>
#include <kelp/io/write.hpp>
#include <kelp/option/option.hpp>
#include <kelp/os/fd.hpp>
#include <kelp/result/result.hpp>
#include <kelp/string/string.hpp>
#include <kelp/thread/thread.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::io {

namespace stdio {
struct StdinInner;
struct StdoutInner;
struct StderrInner;
}  // namespace stdio

class StdinLock;
class StdoutLock;
class StderrLock;

// A handle to the process's standard input. Every operation locks it for
// its duration.
class KELP_API Stdin final : public Read {
 public:
  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_to_string(String& buf) override;
  Result<void> read_exact(std::span<std::uint8_t> buf) override;
  Result<void> read_buf(BorrowedCursor& cursor) override;

  // Appends one line, its newline included; 0 at end of input.
  Result<std::size_t> read_line(String& buf);
  // Locks standard input until the lock is dropped.
  StdinLock lock() const;

 private:
  friend KELP_API Stdin stdin();
  explicit Stdin(stdio::StdinInner* inner) noexcept : inner_(inner) {}
  stdio::StdinInner* inner_;
};

// Standard input, locked: the buffered reader itself.
class KELP_API StdinLock final : public BufRead {
 public:
  StdinLock(StdinLock&& o) noexcept : inner_(o.inner_) { o.inner_ = nullptr; }
  StdinLock& operator=(StdinLock&&) = delete;
  ~StdinLock();

  Result<std::size_t> read(std::span<std::uint8_t> buf) override;
  Result<std::size_t> read_vectored(std::span<IoSliceMut> bufs) override;
  bool is_read_vectored() const override;
  Result<std::size_t> read_to_end(Vec<std::uint8_t>& buf) override;
  Result<std::size_t> read_to_string(String& buf) override;
  Result<void> read_exact(std::span<std::uint8_t> buf) override;
  Result<void> read_buf(BorrowedCursor& cursor) override;
  Result<std::span<const std::uint8_t>> fill_buf() override;
  void consume(std::size_t n) override;

 private:
  friend class Stdin;
  explicit StdinLock(stdio::StdinInner* inner) noexcept : inner_(inner) {}
  stdio::StdinInner* inner_;
};

// A handle to the process's standard output. Every operation locks it for
// its duration (write_fmt: for the whole text).
class KELP_API Stdout final : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override;
  Result<void> write_fmt(fmt::Arguments args) override;

  // Takes the reentrant lock (the same thread may take it again).
  StdoutLock lock() const;

 private:
  friend KELP_API Stdout stdout();
  explicit Stdout(stdio::StdoutInner* inner) noexcept : inner_(inner) {}
  stdio::StdoutInner* inner_;
};

class KELP_API StdoutLock final : public Write {
 public:
  StdoutLock(StdoutLock&& o) noexcept : inner_(o.inner_) { o.inner_ = nullptr; }
  StdoutLock& operator=(StdoutLock&&) = delete;
  ~StdoutLock();

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override;

 private:
  friend class Stdout;
  explicit StdoutLock(stdio::StdoutInner* inner) noexcept : inner_(inner) {}
  stdio::StdoutInner* inner_;
};

// A handle to the process's standard error (unbuffered).
class KELP_API Stderr final : public Write {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override;
  Result<void> write_fmt(fmt::Arguments args) override;

  StderrLock lock() const;

 private:
  friend KELP_API Stderr stderr();
  explicit Stderr(stdio::StderrInner* inner) noexcept : inner_(inner) {}
  stdio::StderrInner* inner_;
};

class KELP_API StderrLock final : public Write {
 public:
  StderrLock(StderrLock&& o) noexcept : inner_(o.inner_) { o.inner_ = nullptr; }
  StderrLock& operator=(StderrLock&&) = delete;
  ~StderrLock();

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override;
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override;
  Result<void> flush() override;
  Result<void> write_all(std::span<const std::uint8_t> buf) override;
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override;

 private:
  friend class Stderr;
  explicit StderrLock(stdio::StderrInner* inner) noexcept : inner_(inner) {}
  stdio::StderrInner* inner_;
};

KELP_API Stdin stdin();
KELP_API Stdout stdout();
KELP_API Stderr stderr();

// A shared byte buffer that printing of a thread can be redirected into
// (set_output_capture). Copies share the buffer.
class KELP_API OutputCapture {
 public:
  OutputCapture();
  OutputCapture(const OutputCapture& o) noexcept;
  OutputCapture(OutputCapture&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
  OutputCapture& operator=(const OutputCapture& o) noexcept;
  OutputCapture& operator=(OutputCapture&& o) noexcept;
  ~OutputCapture();

  // A copy of the captured bytes.
  Vec<std::uint8_t> contents() const;
  // The captured bytes, leaving the buffer empty.
  Vec<std::uint8_t> take();
  // Whether both handles share one buffer.
  bool ptr_eq(const OutputCapture& o) const noexcept { return block_ == o.block_; }

  struct Block;
  Block* block() const noexcept { return block_; }

 private:
  Block* block_;
};

namespace stdio {

// Prints to standard output (or the capture); a failure other than a closed
// descriptor panics with "failed printing to stdout: {}".
KELP_API void _print(fmt::Arguments args);
// The same followed by a newline, under the same lock.
KELP_API void _print_line(fmt::Arguments args);
// The same for standard error ("failed printing to stderr: {}").
KELP_API void _eprint(fmt::Arguments args);
KELP_API void _eprint_line(fmt::Arguments args);
// Prints to standard error (or the capture), ignoring any error: what the
// panic machinery prints with.
KELP_API void attempt_print_to_stderr(fmt::Arguments args);

// Installs `sink` as this thread's output capture; the previous one comes
// back. Installing from a thread whose thread-locals are being destroyed
// panics with "cannot access a Thread Local Storage value during or after
// destruction".
KELP_API Option<OutputCapture> set_output_capture(Option<OutputCapture> sink);
// The same, with the access error returned instead (the sink is dropped).
KELP_API kelp::Result<Option<OutputCapture>, thread::local::AccessError> try_set_output_capture(
    Option<OutputCapture> sink);
// Writes `args` into this thread's capture when there is one; whether it did.
KELP_API bool print_to_buffer_if_capture_used(fmt::Arguments args);

}  // namespace stdio

// Takes a standard descriptor away: the stream's pending output is
// flushed, the descriptor is duplicated (close-on-exec, from 3 up) and
// replaced by /dev/null; the duplicate comes back. The stream then reads
// end of file or writes into /dev/null.
KELP_API Result<os::fd::OwnedFd> take_fd(const Stdin& s);
KELP_API Result<os::fd::OwnedFd> take_fd(const Stdout& s);
KELP_API Result<os::fd::OwnedFd> take_fd(const Stderr& s);
KELP_API Result<os::fd::OwnedFd> take_fd(StdinLock& s);
KELP_API Result<os::fd::OwnedFd> take_fd(StdoutLock& s);
KELP_API Result<os::fd::OwnedFd> take_fd(StderrLock& s);
// dup2(source, target), then closes `source` whatever the outcome.
KELP_API Result<void> replace_stdio_fd(os::fd::BorrowedFd target, os::fd::OwnedFd source);

namespace detail {
KELP_API fmt::Result debug_stdin(const void*, fmt::Formatter& f);
KELP_API fmt::Result debug_stdin_lock(const void*, fmt::Formatter& f);
KELP_API fmt::Result debug_stdout(const void*, fmt::Formatter& f);
KELP_API fmt::Result debug_stdout_lock(const void*, fmt::Formatter& f);
KELP_API fmt::Result debug_stderr(const void*, fmt::Formatter& f);
KELP_API fmt::Result debug_stderr_lock(const void*, fmt::Formatter& f);

template <void (*Print)(fmt::Arguments), class Form, class... A>
KELP_ALWAYS_INLINE void print_form(const Form& form, const A&... a) {
  form.with_arguments([](fmt::Arguments args) { Print(args); }, a...);
}
}  // namespace detail

// Formats into a temporary handle of standard output or standard error:
// kelp::io::write(kelp::io::stdout(), "{}\n", x). (A named handle goes
// through the io::write of every writer.)
template <class S>
concept StdHandle = std::is_same_v<S, Stdout> || std::is_same_v<S, Stderr>;
template <StdHandle S, class... A>
KELP_ALWAYS_INLINE Result<void> write(S&& w, const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <StdHandle S, class... A>
KELP_ALWAYS_INLINE Result<void> write(S&& w, const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <StdHandle S, class... A>
KELP_ALWAYS_INLINE Result<void> write(S&& w, const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <StdHandle S, class... A>
KELP_ALWAYS_INLINE Result<void> write(S&& w, const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <StdHandle S, fmt::detail::FixedString F, class... A>
KELP_ALWAYS_INLINE Result<void> write(S&& w, fmt::StaticFormat<F> form, const A&... a) {
  return detail::write_form(w, form, a...);
}

}  // namespace kelp::io

namespace kelp {

// print/println/eprint/eprintln, in every template form kelp::format takes.
#define KELP_DETAIL_PRINT_FORMS(name, fn)                                                                 \
  template <class... A>                                                                                   \
  KELP_ALWAYS_INLINE void name(const fmt::detail::FormatString64<A...>& fs, const A&... a) {              \
    io::detail::print_form<&io::stdio::fn>(fs, a...);                                                     \
  }                                                                                                       \
  template <class... A>                                                                                   \
  KELP_ALWAYS_INLINE void name(const fmt::detail::FormatString256<A...>& fs, const A&... a) {             \
    io::detail::print_form<&io::stdio::fn>(fs, a...);                                                     \
  }                                                                                                       \
  template <class... A>                                                                                   \
  KELP_ALWAYS_INLINE void name(const fmt::detail::FormatString1K<A...>& fs, const A&... a) {              \
    io::detail::print_form<&io::stdio::fn>(fs, a...);                                                     \
  }                                                                                                       \
  template <class... A>                                                                                   \
  KELP_ALWAYS_INLINE void name(const fmt::detail::FormatString8K<A...>& fs, const A&... a) {              \
    io::detail::print_form<&io::stdio::fn>(fs, a...);                                                     \
  }                                                                                                       \
  template <fmt::detail::FixedString S, class... A>                                                      \
  KELP_ALWAYS_INLINE void name(fmt::StaticFormat<S> form, const A&... a) {                                \
    io::detail::print_form<&io::stdio::fn>(form, a...);                                                   \
  }                                                                                                       \
  template <class F, class... A>                                                                          \
    requires fmt::detail::FormatStringFor<F, A...>                                                        \
  KELP_ALWAYS_INLINE void name(const F& fs, const A&... a) {                                              \
    io::detail::print_form<&io::stdio::fn>(fs, a...);                                                     \
  }

KELP_DETAIL_PRINT_FORMS(print, _print)
KELP_DETAIL_PRINT_FORMS(println, _print_line)
KELP_DETAIL_PRINT_FORMS(eprint, _eprint)
KELP_DETAIL_PRINT_FORMS(eprintln, _eprint_line)
#undef KELP_DETAIL_PRINT_FORMS

// A bare newline.
inline void println() { io::stdio::_print_line(fmt::Arguments::from_str(Str())); }
inline void eprintln() { io::stdio::_eprint_line(fmt::Arguments::from_str(Str())); }

}  // namespace kelp

namespace kelp::fmt {
// Stdin { .. } and so on.
template <> struct Debug<io::Stdin> { static constexpr RenderFn erased = &io::detail::debug_stdin; };
template <> struct Debug<io::StdinLock> { static constexpr RenderFn erased = &io::detail::debug_stdin_lock; };
template <> struct Debug<io::Stdout> { static constexpr RenderFn erased = &io::detail::debug_stdout; };
template <> struct Debug<io::StdoutLock> { static constexpr RenderFn erased = &io::detail::debug_stdout_lock; };
template <> struct Debug<io::Stderr> { static constexpr RenderFn erased = &io::detail::debug_stderr; };
template <> struct Debug<io::StderrLock> { static constexpr RenderFn erased = &io::detail::debug_stderr_lock; };
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
