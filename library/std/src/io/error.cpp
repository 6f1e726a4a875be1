/*
 * Builds, prints and frees I/O errors packed into one 64-bit value. The bits under TAG_MASK choose
 * how the rest is read: a pointer to a static message, a tagged pointer to a heap Custom record,
 * or an OS code or bare kind in the upper 32 bits. _new makes the Custom form and drop_custom
 * takes it apart, while the two formatting functions switch on the same tag without changing the
 * value.
 */
#include <kelp/alloc/global.hpp>
#include <kelp/borrow/cow_str.hpp>
#include <kelp/fmt/builders.hpp>
#include <kelp/fmt/debug.hpp>
#include <kelp/fmt/display.hpp>
#include <kelp/fmt/num.hpp>
#include <kelp/io/error.hpp>
#include <kelp/sys/io/error/unix.hpp>

namespace kelp::io {

namespace {

// The error object of Error::new_ with a text: Display writes the text,
// Debug the quoted text.
class StringError final : public kelp::error::Error {
 public:
  explicit StringError(String text) noexcept : text_(std::move(text)) {}
  fmt::Result display(fmt::Formatter& f) const override { return f.pad(text_.as_str()); }
  fmt::Result debug(fmt::Formatter& f) const override { return fmt::debug_str(text_.as_str(), f); }

 private:
  String text_;
};

// Frees the Custom record when it goes out of scope, also while a panic of
// the inner object's destructor unwinds.
struct RecordRelease {
  detail::Custom* record;
  ~RecordRelease() { __kelp_dealloc(record, sizeof(detail::Custom), alignof(detail::Custom)); }
};

}  // namespace

Error Error::new_(ErrorKind kind, Str message) { return _new(kind, new StringError(String::from(message))); }
Error Error::new_(ErrorKind kind, String message) { return _new(kind, new StringError(std::move(message))); }

// Takes ownership of `error`. The record's alignment must leave the TAG_CUSTOM bits clear, so that
// the OR here is undone exactly by the subtraction in the functions below.
Error Error::_new(ErrorKind kind, kelp::error::Error* error) {
  void* memory = __kelp_alloc(sizeof(detail::Custom), alignof(detail::Custom));
  if (memory == nullptr) [[unlikely]] {
    // No record owns the object yet, so it has to be deleted here.
    delete error;
    alloc::handle_alloc_error({sizeof(detail::Custom), alignof(detail::Custom)});
  }
  auto* record = ::new (memory) detail::Custom{error, kind};
  return Error(reinterpret_cast<std::uintptr_t>(record) | TAG_CUSTOM);
}

Error::Error(ffi::NulError&& error) noexcept
    : Error(KELP_IO_CONST_ERROR(ErrorKind::InvalidInput, "data provided contains a nul byte")) {
  // The bytes it carried are freed here.
  ffi::NulError dropped = std::move(error);
  (void)dropped;
}

namespace detail {

// The bytes may be invalid UTF-8; into_owned makes the result independent of `bytes`.
String text_from_bytes(std::string_view bytes) {
  return String::from_utf8_lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}).into_owned();
}

void drop_custom(std::uint64_t repr) KELP_MAY_PANIC {
  // Declared before the delete so that the record's memory outlives the read of its `error` field.
  RecordRelease release{reinterpret_cast<Custom*>(repr - Error::TAG_CUSTOM)};
  delete release.record->error;
}

fmt::Result display_io_error(const void* value, fmt::Formatter& f) {
  const std::uint64_t repr = static_cast<const Error*>(value)->repr();
  switch (repr & Error::TAG_MASK) {
    // The value is used as a pointer with no tag removed, which requires TAG_STATIC_MESSAGE to be
    // zero.
    case Error::TAG_STATIC_MESSAGE: return f.pad(reinterpret_cast<const StaticMessage*>(repr)->message);
    case Error::TAG_CUSTOM: return reinterpret_cast<const Custom*>(repr - Error::TAG_CUSTOM)->error->display(f);
    // The cast restores the sign: an upper half of 0xFFFFFFFF gives code -1.
    case Error::TAG_OS: return sys::io::error::unix::display_os_error(static_cast<std::int32_t>(repr >> 32), f);
    default: return f.write_str(as_str(static_cast<ErrorKind>(repr >> 32)));
  }
}

fmt::Result debug_io_error(const void* value, fmt::Formatter& f) {
  const std::uint64_t repr = static_cast<const Error*>(value)->repr();
  switch (repr & Error::TAG_MASK) {
    case Error::TAG_STATIC_MESSAGE: {
      const auto* m = reinterpret_cast<const StaticMessage*>(repr);
      return f.debug_struct("Error").field("kind", m->kind).field("message", m->message).finish();
    }
    case Error::TAG_CUSTOM: {
      const auto* c = reinterpret_cast<const Custom*>(repr - Error::TAG_CUSTOM);
      return f.debug_struct("Custom").field("kind", c->kind).field("error", *c->error).finish();
    }
    case Error::TAG_OS: {
      const auto code = static_cast<std::int32_t>(repr >> 32);
      // The value holds just the code, so kind and message are worked out from it on each call.
      const ErrorKind kind = decode_errno(code);
      const String message = sys::io::error::unix::error_string(code);
      // `text` borrows from `message`, which must therefore live until finish returns.
      const Str text = message.as_str();
      return f.debug_struct("Os").field("code", code).field("kind", kind).field("message", text).finish();
    }
    default: {
      const auto kind = static_cast<ErrorKind>(repr >> 32);
      return f.debug_tuple("Kind").field(kind).finish();
    }
  }
}

}  // namespace detail

}  // namespace kelp::io
