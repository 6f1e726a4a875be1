// kelp::error::Error: the interface of an error object, what an io::Error
// made by io::Error::new_ owns. Derive from it to give an error its own
// rendering and its own chain of causes:
//
//   #include <kelp/io/error.hpp>
//   class ParseFailure final : public kelp::error::Error {
//    public:
//     kelp::fmt::Result display(kelp::fmt::Formatter& f) const override { return f.write_str("bad header"); }
//     kelp::fmt::Result debug(kelp::fmt::Formatter& f) const override { return f.write_str("ParseFailure"); }
//   };
//   kelp::io::Error parse_failed() { return kelp::io::Error::new_(kelp::io::ErrorKind::InvalidData, ParseFailure{}); }
// (example: not a function body)
//
// Any other type with fmt::Display and fmt::Debug traits is wrapped in
// error::ErrorObject<T>, which forwards to those traits.
//
// Error objects live in memory from the library's allocator: the class's own
// operator new and delete take it from __kelp_alloc (aligned to at least
// __STDCPP_DEFAULT_NEW_ALIGNMENT__) and give it back with the object's size
// and alignment, so `new` and `delete` of a derived class stay paired with the
// global allocator even when a program interposes its own. Allocation failure
// does not return: it goes to alloc::handle_alloc_error.
//
// Objects may be moved to and shared between threads: an implementation must
// be safe to render and destroy from any thread.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/result.hpp>
#include <kelp/fmt/traits.hpp>

namespace kelp::error {

class KELP_API Error {
 public:
  Error() noexcept = default;
  Error(const Error&) noexcept = default;
  Error& operator=(const Error&) noexcept = default;
  // Destroying an error object runs the derived class's destructor, which
  // may panic; its memory is released all the same.
  virtual ~Error() KELP_MAY_PANIC;

  // The user-facing rendering, with the formatter's options.
  virtual fmt::Result display(fmt::Formatter& f) const = 0;
  // The programmer-facing rendering.
  virtual fmt::Result debug(fmt::Formatter& f) const = 0;
  // The lower-level error this one wraps, or nullptr. Never the object itself.
  virtual const Error* source() const noexcept;
  // The older name of source(); by default the same answer.
  virtual const Error* cause() const noexcept;

  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* ptr, std::size_t size) noexcept;
  static void operator delete(void* ptr, std::size_t size, std::align_val_t align) noexcept;
  // Placement forms, so that derived objects can still be built in storage
  // the caller owns.
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
};

// The error object for a value of any type T with fmt::Display and
// fmt::Debug traits: renders through them and has no source.
template <class T>
class ErrorObject final : public Error {
  static_assert(fmt::detail::Supports<T, fmt::Kind::Display> && fmt::detail::Supports<T, fmt::Kind::Debug>,
                "an error object's type needs fmt::Display and fmt::Debug traits");

 public:
  template <class... A>
  explicit ErrorObject(std::in_place_t, A&&... args) : value_(std::forward<A>(args)...) {}

  fmt::Result display(fmt::Formatter& f) const override {
    return fmt::detail::render_fn<T, fmt::Kind::Display>()(&value_, f);
  }
  fmt::Result debug(fmt::Formatter& f) const override {
    return fmt::detail::render_fn<T, fmt::Kind::Debug>()(&value_, f);
  }

  const T& get() const noexcept { return value_; }
  T& get() noexcept { return value_; }

 private:
  T value_;
};

}  // namespace kelp::error

namespace kelp::fmt {
// Any error object renders through its own display and debug.
template <class E>
  requires std::is_base_of_v<error::Error, E>
struct Display<E> {
  static Result fmt(const E& e, Formatter& f) { return static_cast<const error::Error&>(e).display(f); }
};
template <class E>
  requires std::is_base_of_v<error::Error, E>
struct Debug<E> {
  static Result fmt(const E& e, Formatter& f) { return static_cast<const error::Error&>(e).debug(f); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
