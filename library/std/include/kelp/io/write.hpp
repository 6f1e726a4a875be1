// kelp::io::Write: the writing interface of every byte stream, and the
// in-memory writers.
//
//   kelp::io::Result<void> report(kelp::io::Write& w, std::span<const std::uint8_t> bytes, int done, int total) {
//     KELP_TRY_VOID(w.write_all(bytes));
//     KELP_TRY_VOID(kelp::io::write(w, "{} of {}\n", done, total));
//     KELP_TRY_VOID(w.write_fmt(kelp::format_args("{:>8}", "name").args()));
//     return {};
//   }
// (example: not a function body)
//
//   kelp::Vec<std::uint8_t> out;
//   kelp::io::VecWriter vw(out);              // appends, never fails
//
// One operation is required, `write`, which returns the number of bytes
// taken (possibly fewer than given). The others have defaults built on it.
// Every loop in the defaults retries an interrupted write (kind Interrupted,
// in any representation) and no other error.
//
// Operations, in this order: write, write_vectored, is_write_vectored,
// flush, write_all, write_all_vectored, write_fmt. As with io::Read, the
// destructor is protected: concrete streams are best made `final`.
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
#include <kelp/fmt/write.hpp>
#include <kelp/io/cursor.hpp>
#include <kelp/io/error.hpp>
#include <kelp/io/io_slice.hpp>
#include <kelp/option/option.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>
#include <kelp/vec/vec.hpp>

namespace kelp::io {

class KELP_API Write {
 public:
  // Writes some of `buf`; the count taken. 0 for a non-empty `buf` means
  // the stream takes no more.
  virtual Result<std::size_t> write(std::span<const std::uint8_t> buf) = 0;

  // Writes from the buffers in order. Default: `write` of the first
  // non-empty one.
  virtual Result<std::size_t> write_vectored(std::span<const IoSlice> bufs);
  // Whether write_vectored does better than the default. Default: false.
  virtual bool is_write_vectored() const;
  // Pushes buffered bytes to their destination. Default: nothing to do.
  virtual Result<void> flush();

  // Writes all of `buf`. A write that takes nothing gives the WriteZero
  // error "failed to write whole buffer".
  virtual Result<void> write_all(std::span<const std::uint8_t> buf);
  // Writes all the buffers, advancing the array in place as it goes (the
  // slices are consumed from the front; on an error they show what is left).
  virtual Result<void> write_all_vectored(std::span<IoSlice> bufs);
  // Writes a formatted message through the formatter bridge; a failing
  // write is the result, with its own error.
  virtual Result<void> write_fmt(fmt::Arguments args);

 protected:
  // Not destroyed through the interface (as with fmt::Write): the concrete
  // stream's destructor may be what it needs to be, a panicking one included.
  Write() = default;
  Write(const Write&) = default;
  Write& operator=(const Write&) = default;
  ~Write() = default;
};

// The loops behind the defaults, for streams that override one operation
// and still want another's default.
KELP_API Result<void> default_write_all(Write& w, std::span<const std::uint8_t> buf);
KELP_API Result<void> default_write_all_vectored(Write& w, std::span<IoSlice> bufs);
KELP_API Result<std::size_t> default_write_vectored(Write& w, std::span<const IoSlice> bufs);

// WriteZero, "failed to write whole buffer".
KELP_API Error write_zero_error() noexcept;

namespace default_write_fmt {

// The formatting sink over an io::Write. Text goes to write_all; the first
// I/O error is kept, since a formatting failure alone cannot carry it.
class KELP_API Adapter final : public fmt::Write {
 public:
  explicit Adapter(io::Write& inner) noexcept : inner_(&inner) {}

  fmt::Result write_str(Str text) override;

  // The outcome of a formatting run into this adapter: success, the kept
  // I/O error, or (when formatting failed with no I/O error) a panic with
  // "a formatting trait implementation returned an error when the
  // underlying stream did not".
  io::Result<void> finish(fmt::Result formatted, const panic::Location& loc = panic::Location::caller()) &&;

 private:
  io::Write* inner_;
  Option<io::Error> error_;
};

// Interprets `args` into `w` through an Adapter.
KELP_API io::Result<void> write_fmt(io::Write& w, fmt::Arguments args,
                                    const panic::Location& loc = panic::Location::caller());

}  // namespace default_write_fmt

// The growable byte buffer as a writer: every write appends (amortised
// growth), a vectored write reserves the sum once. It never fails.
class KELP_API VecWriter final : public Write {
 public:
  explicit VecWriter(Vec<std::uint8_t>& buf) noexcept : buf_(&buf) {}

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override {
    buf_->extend_from_slice(buf);
    return buf.size();
  }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }
  Result<void> write_all(std::span<const std::uint8_t> buf) override {
    buf_->extend_from_slice(buf);
    return {};
  }
  Result<void> write_all_vectored(std::span<IoSlice> bufs) override;

  Vec<std::uint8_t>& get_mut() noexcept { return *buf_; }
  const Vec<std::uint8_t>& get_ref() const noexcept { return *buf_; }

 private:
  Vec<std::uint8_t>* buf_;
};

// A cursor over a fixed byte slice as a writer: each write copies what fits
// at the position and advances it; a full slice takes 0 bytes, so write_all
// of too much fails with "failed to write whole buffer".
class KELP_API CursorWriter final : public Write {
 public:
  explicit CursorWriter(Cursor<std::span<std::uint8_t>>& cursor) noexcept : cursor_(&cursor) {}

  Result<std::size_t> write(std::span<const std::uint8_t> buf) override { return cursor_->write_some(buf); }
  Result<std::size_t> write_vectored(std::span<const IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }

  Cursor<std::span<std::uint8_t>>& cursor() noexcept { return *cursor_; }

 private:
  Cursor<std::span<std::uint8_t>>* cursor_;
};

namespace detail {

// A value that is not an io::Write but has one that writes into it.
template <class T> struct WriterAdapter {};
template <> struct WriterAdapter<Vec<std::uint8_t>> { using type = VecWriter; };
template <> struct WriterAdapter<Cursor<std::span<std::uint8_t>>> { using type = CursorWriter; };

template <class T>
concept Writer = (std::is_base_of_v<io::Write, T> && !std::is_const_v<T>) || requires { typename WriterAdapter<T>::type; };

// Whether argument `a` views the block of byte vector `v`.
template <class A>
KELP_ALWAYS_INLINE bool views_vec(const Vec<std::uint8_t>& v, const A& a) noexcept {
  if constexpr (fmt::detail::VIEWS_BYTES<A>)
    return fmt::detail::points_into(fmt::detail::viewed_bytes(a), v.data(), v.capacity());
  else
    return false;
}

// A formatted write into a byte vector with arguments that view that very
// vector, which moves when it grows: rendered into a separate String first,
// then appended once.
template <class Form, class... A>
Result<void> write_apart(VecWriter& w, const Form& form, const A&... a) {
  String apart;
  fmt::Result formatted = fmt::detail::render_form(apart, form, a...);
  w.get_mut().extend_from_slice(apart.as_bytes());
  default_write_fmt::Adapter adapter(w);
  return std::move(adapter).finish(formatted);
}

template <class W, class Form, class... A>
KELP_ALWAYS_INLINE Result<void> write_form(W& w, const Form& form, const A&... a) {
  // A const writer (a shared File) writes through its adapter.
  if constexpr (std::is_base_of_v<io::Write, W> && !std::is_const_v<W>) {
    if constexpr (std::is_same_v<W, VecWriter> && (fmt::detail::VIEWS_BYTES<A> || ...)) {
      if ((views_vec(w.get_ref(), a) || ...)) [[unlikely]]
        return write_apart(w, form, a...);
    }
    io::Write& base = w;
    return form.with_arguments([&](fmt::Arguments args) { return base.write_fmt(args); }, a...);
  } else {
    typename WriterAdapter<W>::type adapter(w);
    return write_form(adapter, form, a...);
  }
}

}  // namespace detail

// Formats into a writer (an io::Write, a Vec<std::uint8_t> or a byte-slice
// Cursor) through its write_fmt:
//   KELP_TRY_VOID(kelp::io::write(w, "{}: {}\n", key, value));
template <detail::Writer W, class... A>
KELP_ALWAYS_INLINE Result<void> write(W& w, const fmt::detail::FormatString64<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <detail::Writer W, class... A>
KELP_ALWAYS_INLINE Result<void> write(W& w, const fmt::detail::FormatString256<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <detail::Writer W, class... A>
KELP_ALWAYS_INLINE Result<void> write(W& w, const fmt::detail::FormatString1K<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <detail::Writer W, class... A>
KELP_ALWAYS_INLINE Result<void> write(W& w, const fmt::detail::FormatString8K<A...>& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}
template <detail::Writer W, fmt::detail::FixedString S, class... A>
KELP_ALWAYS_INLINE Result<void> write(W& w, fmt::StaticFormat<S> form, const A&... a) {
  return detail::write_form(w, form, a...);
}
// A fmt::FormatString received by a wrapper.
template <detail::Writer W, class F, class... A>
  requires fmt::detail::FormatStringFor<F, A...>
KELP_ALWAYS_INLINE Result<void> write(W& w, const F& fs, const A&... a) {
  return detail::write_form(w, fs, a...);
}

}  // namespace kelp::io

#include <kelp/detail/epilogue.hpp>
