// kelp::panic::Payload: the owned, type-erased value a panic carries, as
// catch_unwind and a panicking thread's join() hand it back.
//
//   kelp::panic::Payload p = kelp::panic::Payload::new_(kelp::String::from("lost"));
//   bool text = p.is<kelp::String>();                  // true
//   kelp::Option<kelp::Str> s = p.as_str();            // Some("lost")
//   auto back = std::move(p).downcast<kelp::String>(); // Ok(String)
//
// The type is told by its std::type_info, compared as the C++ runtime
// compares them (by mangled name), so a value boxed in one shared object
// is recognised in another. A message panic carries a kelp::Str (a static
// message) or a kelp::String (a formatted one); as_str() reads either.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <kelp/alloc/global.hpp>
#include <kelp/config.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/option/option.hpp>
#include <kelp/result/result.hpp>
#include <kelp/str/str.hpp>

namespace kelp::panic {

// The operations of one payload type.
struct PayloadVTable {
  const std::type_info* type;
  // Destroys the value and frees its storage.
  void (*drop)(void* data);
};

namespace detail {
template <class T>
struct PayloadVTableFor {
  static void drop(void* data) KELP_MAY_PANIC {
    T* p = static_cast<T*>(data);
    p->~T();
    __kelp_dealloc(p, sizeof(T), alignof(T));
  }
};
// (Outside the class: Clang wants the class complete before it takes the
// address of a member declared noexcept(false).)
template <class T>
inline constexpr PayloadVTable payload_vtable{&typeid(T), &PayloadVTableFor<T>::drop};
}  // namespace detail

// A borrowed view of a type-erased value.
class AnyRef {
 public:
  constexpr AnyRef() noexcept = default;
  constexpr AnyRef(const void* data, const PayloadVTable* vtable) noexcept : data_(data), vtable_(vtable) {}
  template <class T>
  bool is() const noexcept {
    return vtable_ != nullptr && *vtable_->type == typeid(T);
  }
  // The value as a T, or null.
  template <class T>
  const T* downcast_ref() const noexcept {
    return is<T>() ? static_cast<const T*>(data_) : nullptr;
  }
  // The text of a Str or String value; None for any other type.
  KELP_API Option<Str> as_str() const noexcept;
  const std::type_info* type() const noexcept { return vtable_ == nullptr ? nullptr : vtable_->type; }
  const void* data() const noexcept { return data_; }

 private:
  const void* data_ = nullptr;
  const PayloadVTable* vtable_ = nullptr;
};

class [[nodiscard]] Payload {
 public:
  // An empty payload (what is left after the value was taken).
  constexpr Payload() noexcept = default;
  // Boxes `value` (allocation failure aborts as every allocation does).
  template <class T>
  static Payload new_(T value) {
    using D = std::decay_t<T>;
    void* p = __kelp_alloc(sizeof(D), alignof(D));
    if (p == nullptr) alloc::handle_alloc_error({sizeof(D), alignof(D)});
    ::new (p) D(std::move(value));
    return Payload(p, &detail::payload_vtable<D>);
  }
  // Takes ownership of a raw value boxed with the global allocator.
  static Payload from_raw(void* data, const PayloadVTable* vtable) noexcept { return Payload(data, vtable); }

  Payload(Payload&& o) noexcept : data_(o.data_), vtable_(o.vtable_) {
    o.data_ = nullptr;
    o.vtable_ = nullptr;
  }
  Payload& operator=(Payload&& o) KELP_MAY_PANIC {
    if (this != &o) {
      Payload old(std::move(*this));
      data_ = o.data_;
      vtable_ = o.vtable_;
      o.data_ = nullptr;
      o.vtable_ = nullptr;
    }
    return *this;
  }
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;
  // Dropping the value runs its destructor, which may panic.
  ~Payload() KELP_MAY_PANIC {
    if (vtable_ != nullptr) vtable_->drop(data_);
  }

  bool is_empty() const noexcept { return vtable_ == nullptr; }
  template <class T>
  bool is() const noexcept {
    return as_ref().is<T>();
  }
  template <class T>
  const T* downcast_ref() const noexcept {
    return as_ref().downcast_ref<T>();
  }
  template <class T>
  T* downcast_mut() noexcept {
    return is<T>() ? static_cast<T*>(data_) : nullptr;
  }
  // Moves the value out when it is a T; otherwise gives the payload back.
  template <class T>
  Result<T, Payload> downcast() && {
    if (!is<T>()) return kelp::Err(std::move(*this));
    T* p = static_cast<T*>(data_);
    data_ = nullptr;
    vtable_ = nullptr;
    T value(std::move(*p));
    p->~T();
    __kelp_dealloc(p, sizeof(T), alignof(T));
    return value;
  }
  // The text of a Str or String payload (a message panic); None otherwise.
  Option<Str> as_str() const noexcept { return as_ref().as_str(); }
  AnyRef as_ref() const noexcept { return AnyRef(data_, vtable_); }
  const std::type_info* type() const noexcept { return as_ref().type(); }
  // Gives up ownership: the caller frees the value through the vtable.
  void* into_raw(const PayloadVTable** vtable) && noexcept {
    void* d = data_;
    *vtable = vtable_;
    data_ = nullptr;
    vtable_ = nullptr;
    return d;
  }

 private:
  Payload(void* data, const PayloadVTable* vtable) noexcept : data_(data), vtable_(vtable) {}
  void* data_ = nullptr;
  const PayloadVTable* vtable_ = nullptr;
};

static_assert(sizeof(Payload) == 2 * sizeof(void*));

}  // namespace kelp::panic

namespace kelp::fmt {
// Any { .. }
template <>
struct Debug<panic::Payload> {
  static Result fmt(const panic::Payload&, Formatter& f) { return f.write_str("Any { .. }"); }
};
}  // namespace kelp::fmt

#include <kelp/detail/epilogue.hpp>
