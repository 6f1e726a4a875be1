// kelp::io::Error: the error of every operation that talks to the operating
// system, in one machine word; kelp::io::Result<T> is Result<T, io::Error>.
//
//   #include <unistd.h>
//   kelp::io::Result<void> close_it(int fd) {
//     if (::close(fd) == -1) return kelp::Err(kelp::io::Error::last_errno());
//     return {};
//   }
//   void examples() {
//     auto e = kelp::io::Error::new_(kelp::io::ErrorKind::Other, "no more slots");
//     auto c = KELP_IO_CONST_ERROR(kelp::io::ErrorKind::InvalidData, "stream did not contain valid UTF-8");
//     kelp::io::Result<void> r = close_it(-1);
//     if (r.is_err() && r.error().kind() == kelp::io::ErrorKind::NotFound) std::puts("not found");
//     kelp::format("{}", e);     // "no more slots"
//     kelp::format("{:?}", e);   // Custom { kind: Other, error: "no more slots" }
//   }
// (example: not a function body)
//
// The word's two low bits select the representation:
//   tag 0  static message  address of a read-only StaticMessage (text + kind)
//   tag 1  custom error    address of a heap Custom record, plus 1
//   tag 2  OS error        errno << 32 | 2
//   tag 3  kind only       kind << 32 | 3
// Only the custom error owns memory, and only Error::new_ allocates. The word
// 0 is never an error, so io::Result<void> is one word with 0 for success.
//
// Display: the static text (padded like a string); the inner object's
// Display; "{strerror text} (os error {n})"; the kind's text. The last two
// write straight to the sink, without padding. Debug:
//   Error { kind: InvalidInput, message: "file name contained an unexpected NUL byte" }
//   Custom { kind: Other, error: "x" }
//   Os { code: 2, kind: NotFound, message: "No such file or directory" }
//   Kind(NotFound)
// `{:#?}` gives the multi-line forms.
//
// Errors are move-only; a moved-from error may only be destroyed or assigned
// to. They may be sent to other threads.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/error/error.hpp>
#include <kelp/ffi/c_string.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/io/error_kind.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>
#include <kelp/string/string.hpp>

namespace kelp::io {

namespace detail {

// The record behind a static-message error; lives for the whole run.
struct StaticMessage {
  Str message;
  ErrorKind kind;
};
static_assert(alignof(StaticMessage) >= 4, "the record's address must leave the two tag bits free");

// The heap record behind a custom error.
struct Custom {
  kelp::error::Error* error;
  ErrorKind kind;
};
static_assert(alignof(Custom) >= 4, "the record's address must leave the two tag bits free");

// The kind of each error number below ERRNO_KIND_COUNT (as ErrorKind bytes).
inline constexpr std::size_t ERRNO_KIND_COUNT = 123;
KELP_API extern const std::array<std::uint8_t, ERRNO_KIND_COUNT> ERRNO_KINDS;

inline ErrorKind decode_errno(std::int32_t code) noexcept {
  const auto index = static_cast<std::uint32_t>(code);
  return index < ERRNO_KIND_COUNT ? static_cast<ErrorKind>(ERRNO_KINDS[index]) : ErrorKind::Uncategorized;
}

// Drops the inner object, frees it and then the record (also when the inner
// drop panics).
KELP_API void drop_custom(std::uint64_t repr) KELP_MAY_PANIC;

KELP_API fmt::Result display_io_error(const void* value, fmt::Formatter& f);
KELP_API fmt::Result debug_io_error(const void* value, fmt::Formatter& f);

// Text types take the string-error overloads of Error::new_: Str (and string
// literals), String, and bytes of unknown encoding (std::string_view,
// std::string, const char*), which are copied with invalid UTF-8 replaced.
template <class E>
concept TextLike = std::is_convertible_v<E, Str> || std::is_same_v<std::remove_cvref_t<E>, String>;
template <class E>
concept ByteTextLike = !TextLike<E> && std::is_convertible_v<E, std::string_view>;

KELP_API String text_from_bytes(std::string_view bytes);

}  // namespace detail

class KELP_API Error {
 public:
  static constexpr std::uint64_t TAG_MASK = 0b11;
  static constexpr std::uint64_t TAG_STATIC_MESSAGE = 0;
  static constexpr std::uint64_t TAG_CUSTOM = 1;
  static constexpr std::uint64_t TAG_OS = 2;
  static constexpr std::uint64_t TAG_KIND = 3;

  // The OS error for error number `code`.
  static Error from_errno(std::int32_t code) noexcept {
    return Error(static_cast<std::uint64_t>(static_cast<std::uint32_t>(code)) << 32 | TAG_OS);
  }
  // The OS error for the calling thread's current errno. Call it right after
  // the failing call, before anything else can change errno.
  static Error last_errno() noexcept { return from_errno(errno); }
  // The error of a kind alone.
  Error(ErrorKind kind) noexcept : repr_(static_cast<std::uint64_t>(kind) << 32 | TAG_KIND) {}
  // The error of a read-only record (what KELP_IO_CONST_ERROR makes).
  static Error from_static_message(const detail::StaticMessage& message) noexcept {
    return Error(reinterpret_cast<std::uintptr_t>(&message));
  }

  // A custom error owning a copy of `message` (taking a String as it is;
  // copying std::string_view, std::string or const char* text with each
  // invalid UTF-8 sequence as U+FFFD): Display writes the text, Debug writes
  // it quoted and escaped.
  static Error new_(ErrorKind kind, Str message);
  static Error new_(ErrorKind kind, String message);
  template <class E>
    requires detail::ByteTextLike<E>
  static Error new_(ErrorKind kind, E&& bytes) {
    return new_(kind, detail::text_from_bytes(std::string_view(std::forward<E>(bytes))));
  }
  // A custom error owning `error`, moved into a heap object: a class derived
  // from kelp::error::Error as it is, any other type with fmt::Display and
  // fmt::Debug traits inside an error::ErrorObject.
  template <class E>
    requires(!detail::TextLike<E> && !detail::ByteTextLike<E>)
  static Error new_(ErrorKind kind, E&& error);
  // new_(ErrorKind::Other, ...), with the same overloads. A string literal
  // becomes a Str here, at the call, where its compile-time check can run: a
  // forwarding template would hand it on as a reference, which Str's
  // consteval constructor cannot take.
  static Error other(Str message) { return new_(ErrorKind::Other, message); }
  static Error other(String message) { return new_(ErrorKind::Other, std::move(message)); }
  template <class E>
    requires(!detail::TextLike<E>)
  static Error other(E&& error) {
    return new_(ErrorKind::Other, std::forward<E>(error));
  }
  // Takes ownership of `error` (from kelp::error::Error's operator new) and
  // wraps it in a Custom record. Allocation failure drops `error` and does
  // not return.
  static Error _new(ErrorKind kind, kelp::error::Error* error);

  // An interior NUL in a C string's bytes: frees them and gives the static
  // error "data provided contains a nul byte" (InvalidInput).
  explicit Error(ffi::NulError&& error) noexcept;

  Error(Error&& other) noexcept : repr_(std::exchange(other.repr_, 0)) {}
  Error& operator=(Error&& other) KELP_MAY_PANIC {
    if (this != &other) {
      const std::uint64_t old = std::exchange(repr_, std::exchange(other.repr_, 0));
      if ((old & TAG_MASK) == TAG_CUSTOM) detail::drop_custom(old);
    }
    return *this;
  }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() KELP_MAY_PANIC {
    if ((repr_ & TAG_MASK) == TAG_CUSTOM) detail::drop_custom(repr_);
  }

  // The kind: the record's, the custom error's, the one decoded from the
  // error number, or the stored one.
  ErrorKind kind() const noexcept {
    switch (repr_ & TAG_MASK) {
      case TAG_STATIC_MESSAGE: return reinterpret_cast<const detail::StaticMessage*>(repr_)->kind;
      case TAG_CUSTOM: return reinterpret_cast<const detail::Custom*>(repr_ - TAG_CUSTOM)->kind;
      case TAG_OS: return detail::decode_errno(static_cast<std::int32_t>(repr_ >> 32));
      default: return static_cast<ErrorKind>(repr_ >> 32);
    }
  }
  // The error number of an OS error; None for the other representations.
  Option<std::int32_t> os_code() const noexcept {
    if ((repr_ & TAG_MASK) == TAG_OS) return Option<std::int32_t>(static_cast<std::int32_t>(repr_ >> 32));
    return None;
  }
  // Whether the kind is Interrupted (for an OS error: EINTR).
  bool is_interrupted() const noexcept {
    if ((repr_ & TAG_MASK) == TAG_OS) return static_cast<std::int32_t>(repr_ >> 32) == EINTR;
    return kind() == ErrorKind::Interrupted;
  }

  // The inner object of a custom error, or nullptr.
  const kelp::error::Error* get_ref() const noexcept {
    if ((repr_ & TAG_MASK) == TAG_CUSTOM) return custom()->error;
    return nullptr;
  }
  kelp::error::Error* get_mut() noexcept {
    if ((repr_ & TAG_MASK) == TAG_CUSTOM) return custom()->error;
    return nullptr;
  }
  // The inner object's own source() / cause(); nullptr for every other
  // representation. Never the inner object itself.
  const kelp::error::Error* source() const noexcept {
    if ((repr_ & TAG_MASK) == TAG_CUSTOM) return custom()->error->source();
    return nullptr;
  }
  const kelp::error::Error* cause() const noexcept {
    if ((repr_ & TAG_MASK) == TAG_CUSTOM) return custom()->error->cause();
    return nullptr;
  }

  // The packed word.
  std::uint64_t repr() const noexcept { return repr_; }

 private:
  explicit Error(std::uint64_t repr) noexcept : repr_(repr) {}
  const detail::Custom* custom() const noexcept { return reinterpret_cast<const detail::Custom*>(repr_ - TAG_CUSTOM); }

  std::uint64_t repr_;
};
static_assert(sizeof(Error) == 8 && alignof(Error) == 8);

template <class E>
  requires(!detail::TextLike<E> && !detail::ByteTextLike<E>)
Error Error::new_(ErrorKind kind, E&& error) {
  using T = std::remove_cvref_t<E>;
  if constexpr (std::is_base_of_v<kelp::error::Error, T>) {
    return _new(kind, new T(std::forward<E>(error)));
  } else {
    return _new(kind, new kelp::error::ErrorObject<T>(std::in_place, std::forward<E>(error)));
  }
}

template <class T>
using Result = kelp::Result<T, Error>;

}  // namespace kelp::io

namespace kelp::result {
template <> struct ZeroNiche<io::Error> {
  static constexpr bool value = true;
};
}  // namespace kelp::result

static_assert(sizeof(kelp::io::Result<void>) == 8);

namespace kelp::fmt {
template <> struct Display<io::Error> { static constexpr RenderFn erased = &io::detail::display_io_error; };
template <> struct Debug<io::Error> { static constexpr RenderFn erased = &io::detail::debug_io_error; };
}  // namespace kelp::fmt

// A static-message error: an expression of type io::Error whose read-only
// record (this text, this kind) is made at compile time, one per use.
// `message` must be a string literal.
#define KELP_IO_CONST_ERROR(kind, message)                                             \
  ([]() noexcept -> ::kelp::io::Error {                                                \
    static constexpr ::kelp::io::detail::StaticMessage kelp_io_static_message_{        \
        ::kelp::Str(message), (kind)};                                                 \
    return ::kelp::io::Error::from_static_message(kelp_io_static_message_);            \
  }())

#include <kelp/detail/epilogue.hpp>
