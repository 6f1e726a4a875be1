// Format strings checked and compiled at compile time, in two forms:
//
//   kelp::Str name = "width";
//   int n = 255;
//   kelp::format("{:>8}|{:#x}", name, n);      // template bytes in the call's frame
//   using namespace kelp::literals;
//   kelp::format("{:>8}|{:#x}"_f, name, n);    // template bytes in read-only storage
//
// Both give the same bytes. A malformed string, a missing or unused
// argument, a bad index or count, or a kind the argument's type does not
// support is a compile error whose message names the fault.
//
// A function that takes a format string and passes it on takes a
// kelp::FormatString<Args...> (defined at the end of this header).
#pragma once
#include <kelp/detail/prologue.hpp>

#include <array>
#include <bit>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include <kelp/fmt/arguments.hpp>
#include <kelp/fmt/builder.hpp>
#include <kelp/fmt/detail/template_bytes.hpp>
#include <kelp/fmt/formatter.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/fmt/write.hpp>
#include <kelp/num/fmt_int.hpp>

namespace kelp::fmt::detail {

template <class T>
consteval ArgInfo arg_info() {
  return ArgInfo{supported_kinds<T>(), num::is_integer_v<T>};
}

// Upper bound of the entries a call can need: each argument gives at most one
// entry per kind it supports, plus one count entry if it is an integer.
//
// Packs here may be long (argument indices run to 65535), and Clang limits
// the nesting of a fold expression to 256: they are expanded in braced
// lists instead.
template <class... A>
consteval std::size_t count_max_entries() {
  const std::size_t per[] = {0, static_cast<std::size_t>(std::popcount(supported_kinds<A>()) +
                                                         (num::is_integer_v<A> ? 1 : 0))...};
  std::size_t sum = 0;
  for (std::size_t n : per) sum += n;
  return sum;
}
template <class... A>
inline constexpr std::size_t max_entries = count_max_entries<A...>();

// Each entry stands for its own stretch of at least two source characters
// ("{}" for a value, "n$" or ".*" for a count), so a source of `n` bytes
// needs at most n / 2 entries.
constexpr std::size_t entries_for_source(std::size_t n) { return n / 2; }

// The rendering and count functions of each argument, in read-only storage.
template <class... A>
struct Tables {
  static constexpr RenderFn render[sizeof...(A)][KIND_COUNT] = {
      {render_fn<A>(Kind::Display), render_fn<A>(Kind::Debug), render_fn<A>(Kind::LowerHex),
       render_fn<A>(Kind::UpperHex), render_fn<A>(Kind::Octal), render_fn<A>(Kind::Binary),
       render_fn<A>(Kind::LowerExp), render_fn<A>(Kind::UpperExp), render_fn<A>(Kind::Pointer)}...};
  static constexpr CountFn count[sizeof...(A)] = {count_fn<A>()...};
  static constexpr bool c_string[sizeof...(A)] = {
      (std::is_same_v<A, const char*> || std::is_same_v<A, char*>)...};
  static constexpr bool ANY_C_STRING = [] {
    for (bool b : c_string)
      if (b) return true;
    return false;
  }();
};

// A C string is read up to its NUL when rendered as text (Display, Debug); a
// null one is the caller's fault and panics at the caller's location. `{:p}`
// shows any pointer, null included.
//
// The location travels by value: a reference into the format string would
// make the whole (constant) object live in the frame for the cold path's
// sake.
constexpr bool reads_text(Kind k) { return k == Kind::Display || k == Kind::Debug; }

template <class T>
KELP_ALWAYS_INLINE void check_text_argument(const T& v, Kind k, panic::Location loc) {
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    if (v == nullptr && reads_text(k)) [[unlikely]]
      null_c_string(loc);
  }
}

template <class... A>
KELP_ALWAYS_INLINE ArgEntry make_entry(const EntryPlan& p, const void* const* ptrs, panic::Location loc) {
  if (p.is_count) return ArgEntry::from_count(Tables<A...>::count[p.arg](ptrs[p.arg]), loc);
  if constexpr (Tables<A...>::ANY_C_STRING) {
    if (Tables<A...>::c_string[p.arg] && reads_text(p.kind) &&
        *static_cast<const char* const*>(ptrs[p.arg]) == nullptr) [[unlikely]]
      null_c_string(loc);
  }
  return ArgEntry::from_value(ptrs[p.arg], Tables<A...>::render[p.arg][static_cast<std::size_t>(p.kind)]);
}

// Fills the argument array by walking the plan.
template <class... A>
KELP_ALWAYS_INLINE void fill_entries(ArgEntry* out, const EntryPlan* plan, std::size_t count,
                                     panic::Location loc, const A&... a) {
  if constexpr (sizeof...(A) > 0) {
    const void* const ptrs[] = {static_cast<const void*>(std::addressof(a))...};
    for (std::size_t e = 0; e < count; ++e) out[e] = make_entry<A...>(plan[e], ptrs, loc);
  }
}

// GCC may keep a frame size's branch that the frame's need rules out (the
// need is a constant it folds late) and warn about the stores it would make
// there; each branch is taken only when the frame holds what is written.
#if !KELP_CLANG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

// The same for a plan the compiler knows: one store per entry.
template <class... A, std::size_t... I>
KELP_ALWAYS_INLINE void fill_unrolled(ArgEntry* out, const EntryPlan* plan, std::size_t count,
                                      std::index_sequence<I...>, panic::Location loc, const A&... a) {
  const void* const ptrs[] = {static_cast<const void*>(std::addressof(a))...};
  ((I < count ? void(out[I] = make_entry<A...>(plan[I], ptrs, loc)) : void()), ...);
}

// The common case: entry i is the value entry of argument i. Straight-line
// stores, no walk.
template <class... A, std::size_t... I>
KELP_ALWAYS_INLINE void fill_identity(ArgEntry* out, const EntryPlan* plan, std::index_sequence<I...>,
                                      panic::Location loc, const A&... a) {
  if constexpr (sizeof...(A) > 0) {
    if constexpr (Tables<A...>::ANY_C_STRING) {
      const int checked[] = {(check_text_argument(a, plan[I].kind, loc), 0)...};
      (void)checked;
    }
    const int stored[] = {((out[I] = ArgEntry::from_value(static_cast<const void*>(std::addressof(a)),
                                                         Tables<A...>::render[I][static_cast<std::size_t>(plan[I].kind)])),
                           0)...};
    (void)stored;
  }
  (void)loc;
  (void)out;
  (void)plan;
}

// True when the plan is one value entry per argument, in argument order.
template <class Out>
constexpr bool is_identity_plan(const Out& c, std::size_t nargs) {
  if (c.entry_count != nargs) return false;
  for (std::size_t e = 0; e < nargs; ++e)
    if (c.entries[e].is_count || c.entries[e].arg != e) return false;
  return true;
}

template <class Form>
constexpr Kind single_kind(const Form& form) {
  return form.single_kind();
}

// The decimal text of `v` through write_str, for a sink without room for it.
template <class T>
[[gnu::noinline]] Result write_dec_apart(Write& sink, T v) {
  char buf[24];
  const std::size_t n = num::detail::write_dec_text(v, buf);
  return sink.write_str(Str::from_utf8_unchecked(buf, n));
}

// The hexadecimal digits of the bit pattern `v` through write_str.
[[gnu::noinline]] inline Result write_hex_apart(Write& sink, std::uint64_t v, unsigned letters) {
  std::uint8_t buf[16];
  num::detail::put_hex16(buf, v, letters);
  const unsigned count = num::detail::hex_count(v);
  return sink.write_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(buf) + 16 - count, count));
}

// A trait may also give `static Result plain(Write&, T)`: the rendering
// with default options straight into a sink, without a Formatter (the
// floats' shortest forms).
template <class T, Kind K>
concept HasPlain = requires(Write& w, const T& v) {
  { TraitOf<T, K>::type::plain(w, v) } -> std::same_as<Result>;
};

template <class T, Kind K>
KELP_ALWAYS_INLINE bool render_plain(Write& sink, Kind kind, const T& a, Result& out) {
  if constexpr (HasPlain<T, K>) {
    if (kind == K) {
      out = TraitOf<T, K>::type::plain(sink, a);
      return true;
    }
  }
  return false;
}

template <class T>
KELP_ALWAYS_INLINE Result render_single_value(Write& sink, Kind kind, const T& a) {
  if constexpr (HasPlain<T, Kind::Display> || HasPlain<T, Kind::Debug> || HasPlain<T, Kind::LowerExp> ||
                HasPlain<T, Kind::UpperExp>) {
    Result r = Result::ok();
    if (render_plain<T, Kind::Display>(sink, kind, a, r) || render_plain<T, Kind::Debug>(sink, kind, a, r) ||
        render_plain<T, Kind::LowerExp>(sink, kind, a, r) || render_plain<T, Kind::UpperExp>(sink, kind, a, r))
      return r;
  }
  // An integer of up to 64 bits with default options (Display, or Debug,
  // which is Display without the hexadecimal flags): the digits are written
  // here, and go to the sink in the one write_str the renderer would make.
  if constexpr (num::Integer<T>) {
    if constexpr (num::bits_v<T> <= 64) {
      if (kind == Kind::Display || kind == Kind::Debug) {
        const SpareRoom* r = sink.spare_room();
        if (r != nullptr) {
          const std::size_t len = *r->len;
          if (*r->capacity - len >= 21) [[likely]] {
            *r->len = len + num::detail::write_dec_text(a, reinterpret_cast<char*>(*r->data + len));
            return Result::ok();
          }
        }
        return write_dec_apart(sink, a);
      }
      if (kind == Kind::LowerHex || kind == Kind::UpperHex) {
        // Sixteen digits at once; the leading zeros are dropped by moving the
        // rest down (or by the window handed to write_str).
        const std::uint64_t bits = num::to_unsigned_bits(a);
        const unsigned letters = kind == Kind::LowerHex ? 'a' - '0' - 10 : 'A' - '0' - 10;
        const SpareRoom* r = sink.spare_room();
        if (r != nullptr) {
          const std::size_t len = *r->len;
          if (*r->capacity - len >= 16) [[likely]] {
            std::uint8_t digits[16];
            num::detail::put_hex16(digits, bits, letters);
            const unsigned count = num::detail::hex_count(bits);
            std::uint8_t* at = *r->data + len;
            // Two overlapping 8-byte moves place the last `count` digits.
            if (count > 8) {
              std::memcpy(at, digits + 16 - count, 8);
              std::memcpy(at + count - 8, digits + 8, 8);
            } else {
              std::uint64_t low;
              std::memcpy(&low, digits + 8, 8);
              low >>= 8 * (8 - count);  // little-endian: the first digits go
              std::memcpy(at, &low, 8);
            }
            *r->len = len + count;
            return Result::ok();
          }
        }
        return write_hex_apart(sink, bits, letters);
      }
    }
  }
  Formatter f(sink, FormattingOptions());
  return Tables<T>::render[0][static_cast<std::size_t>(kind)](static_cast<const void*>(std::addressof(a)), f);
}
template <class... A>
  requires(sizeof...(A) != 1)
Result render_single_value(Write&, Kind, const A&...) {
  return Result::ok();  // never called: a single "{}" has exactly one argument
}

// Twice the literal text, or nothing when a placeholder leads and the text
// is short; the text's length for a plain message.
template <class Out>
constexpr std::size_t estimated_capacity_of(const Out& c) {
  return c.plain ? c.plain_len : template_capacity(c.literal_len, c.starts_with_placeholder);
}

inline constexpr std::size_t TIERS[] = {64, 256, 1024, 8192};

template <std::size_t Cap>
consteval bool in_tier(std::size_t source_len) {
  std::size_t need = inline_bound(source_len);
  std::size_t below = 0;
  for (std::size_t t : TIERS) {
    if (t == Cap) return need <= Cap && need > below;
    below = t;
  }
  return false;
}

// The template bytes a fmt::FormatString holds: it takes a literal of any
// length whose template fits (about as many bytes as the literal has, so a
// literal of up to about 230 bytes). It is a by-value parameter that each
// call makes in its frame, so it is kept to a few hundred bytes (384 with
// two int arguments); a longer message goes through its `_f` form. (Not a
// tier's capacity: the value tells the two kinds apart.)
inline constexpr std::size_t WRAPPER_CAP = 240;

// The entries a format string of capacity `Cap` can name: a tier holds
// sources of up to (Cap - 2) / 3 bytes, and each template byte past the
// closing 0 can start at most one entry.
template <std::size_t Cap>
constexpr std::size_t entries_for_capacity() {
  return Cap == WRAPPER_CAP ? Cap - 1 : entries_for_source((Cap - 2) / 3);
}

template <std::size_t N>
struct FixedString {
  char data[N] = {};
  consteval FixedString(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
  static constexpr std::size_t size = N - 1;
};

}  // namespace kelp::fmt::detail

namespace kelp::fmt {
template <detail::FixedString S>
struct StaticFormat;
}

namespace kelp::fmt::detail {

// A format string whose bytes are built into the object itself, so they live
// wherever the object lives (the call's frame). `Cap` is one of TIERS; each
// front end has one overload per tier, and exactly one accepts a given
// literal length. With WRAPPER_CAP it is fmt::FormatString, which accepts
// every length whose template fits and can be passed on.
//
// The object also keeps the location of the code that wrote the literal: a
// count argument out of range or a null C string panics there.
template <std::size_t Cap, class... A>
class BasicFormatString {
 public:
  static constexpr std::size_t MAX_ENTRIES = max_entries<A...>;
  static constexpr std::size_t PLAN_SLOTS =
      MAX_ENTRIES < entries_for_capacity<Cap>() ? MAX_ENTRIES : entries_for_capacity<Cap>();

  // Room the caller provides for the template bytes and the entries.
  static constexpr std::size_t INLINE_BYTES = Cap;
  static constexpr std::size_t ENTRY_SLOTS = PLAN_SLOTS ? PLAN_SLOTS : 1;

  template <std::size_t N>
    requires(Cap == WRAPPER_CAP || in_tier<Cap>(N - 1))
  consteval BasicFormatString(const char (&s)[N], panic::Location loc = panic::Location::caller()) : loc_(loc) {
    constexpr ArgInfo infos[sizeof...(A) + 1] = {arg_info<A>()..., ArgInfo{}};
    constexpr std::size_t room = Cap == WRAPPER_CAP ? inline_bound(N - 1) : Cap;
    Compiled<room, MAX_ENTRIES> c;
    compile(s, N - 1, c, infos, sizeof...(A));
    if (c.len > Cap || c.entry_count > PLAN_SLOTS) format_string_too_long_for_FormatString_use_the_f_literal();
    // The copy into the frame moves whole words: a few word stores the
    // compiler can see through.
    std::size_t used = c.plain ? (c.plain_text ? 0 : c.plain_len) : c.len;
    words_used_ = static_cast<std::uint16_t>((used + 7) / 8);
    for (std::size_t i = 0; i < Cap && i < room; ++i) bytes_[i] = c.bytes[i];
    for (std::size_t e = 0; e < c.entry_count; ++e) plan_[e] = c.entries[e];
    entry_count_ = static_cast<std::uint16_t>(c.entry_count);
    len_ = static_cast<std::uint16_t>(c.len);
    plain_ = c.plain;
    plain_text_ = c.plain_text;
    plain_len_ = c.plain_len;
    identity_ = is_identity_plan(c, sizeof...(A));
    single_ = identity_ && c.single_default;
    capacity_ = estimated_capacity_of(c);
  }

  // fmt::FormatString also takes a `_f` literal, of any length: it then
  // refers to that literal's bytes in read-only storage.
  template <FixedString S>
    requires(Cap == WRAPPER_CAP)
  consteval BasicFormatString(StaticFormat<S> form, panic::Location loc = panic::Location::caller());

  KELP_ALWAYS_INLINE void fill(ArgEntry* entries, const A&... a) const {
    if (identity_) {
      fill_identity(entries, plan_, std::index_sequence_for<A...>{}, loc_, a...);
      return;
    }
    if constexpr (sizeof...(A) > 0 && ENTRY_SLOTS <= 16) {
      if (__builtin_constant_p(entry_count_)) {
        fill_unrolled(entries, plan_, entry_count_, std::make_index_sequence<ENTRY_SLOTS>{}, loc_, a...);
        return;
      }
    }
    fill_entries(entries, plan_, entry_count_, loc_, a...);
  }

  // The message over a copy of the template bytes in `bytes` (INLINE_BYTES,
  // uninitialised, 8-byte aligned) and the argument array in `entries`
  // (ENTRY_SLOTS). Only the words in use are copied.
  KELP_ALWAYS_INLINE Arguments arguments(std::uint8_t* bytes, ArgEntry* entries, const A&... a) const {
    return arguments(bytes, entries, a..., Cap / 8);
  }
  // The same with room for `room_words` words at `bytes`.
  KELP_ALWAYS_INLINE Arguments arguments(std::uint8_t* bytes, ArgEntry* entries, const A&... a,
                                         std::size_t room_words) const {
    if (plain_ && plain_text_) return Arguments::from_str(Str::from_utf8_unchecked(plain_text_, plain_len_));
    const std::uint8_t* t = static_bytes_;
    if (t == nullptr) {
      for (std::size_t w = 0; w < words_used_ && w < room_words; ++w)
        __builtin_memcpy(bytes + 8 * w, bytes_ + 8 * w, 8);
      t = bytes;
    }
    if (plain_) return Arguments::from_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(t), plain_len_));
    fill(entries, a...);
    return Arguments::from_template(t, entries);
  }

  // Builds the message and hands it to `use` (a callable taking Arguments),
  // whose result is returned. A literal written at the call is a constant:
  // the frame then holds just the entries and the template words this one
  // needs. A format string passed in at run time (a wrapper's parameter)
  // lives through the call, so its own bytes serve.
  template <class Use>
  KELP_ALWAYS_INLINE decltype(auto) with_arguments(Use&& use, const A&... a) const {
    // (The test reads the members themselves: a call would count as a side
    // effect and fold the test to false at once.)
    if (__builtin_constant_p(entry_count_) && __builtin_constant_p(words_used_) &&
        __builtin_constant_p(static_bytes_ == nullptr)) {
      // An array of a size the compiler knows here: GCC turns it into a
      // fixed frame of exactly that size, one copy of the call's code.
      // `units` bounds the copy too.
      const std::size_t units = frame_units();
#if KELP_CLANG
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvla-extension"
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvla"
#endif
      ArgEntry frame[units];
#if KELP_CLANG
#pragma clang diagnostic pop
#else
#pragma GCC diagnostic pop
#endif
      return use(arguments(reinterpret_cast<std::uint8_t*>(frame + entry_count_), frame, a...,
                           units > entry_count_ ? 2 * (units - entry_count_) : 0));
    }
    ArgEntry entries[ENTRY_SLOTS];
    return use(arguments_in_place(entries, a...));
  }

  // A template of exactly one "{}": the front ends call its rendering
  // function directly, which is what the interpreter would do.
  constexpr bool single_default() const noexcept { return single_; }
  constexpr Kind single_kind() const noexcept { return plan_[0].kind; }
  KELP_ALWAYS_INLINE Result render_single(Write& sink, const A&... a) const {
    check_single(a...);
    return render_single_value(sink, plan_[0].kind, a...);
  }
  // What rendering the single argument directly skips of `fill`.
  KELP_ALWAYS_INLINE void check_single(const A&... a) const {
    if constexpr (sizeof...(A) == 1) (check_text_argument(a, plan_[0].kind, loc_), ...);
  }

  // The capacity that formatting into a new String reserves first.
  constexpr std::size_t capacity() const noexcept { return capacity_; }
  // Where the literal was written.
  constexpr panic::Location location() const noexcept { return loc_; }

  // The template bytes and the entry plan, for tests and tools.
  std::uint8_t byte(std::size_t i) const noexcept {
    return plain_text_ ? static_cast<std::uint8_t>(plain_text_[i]) : static_bytes_ ? static_bytes_[i] : bytes_[i];
  }
  std::size_t len() const noexcept { return plain_ ? plain_len_ : len_; }
  bool is_plain() const noexcept { return plain_; }
  constexpr std::size_t entry_count() const noexcept { return entry_count_; }
  const EntryPlan& entry(std::size_t e) const noexcept { return plan_[e]; }
  // 16-byte units of frame the message needs: the entries, then the bytes.
  constexpr std::size_t frame_units() const noexcept {
    return static_bytes_ ? entry_count_ : entry_count_ + (words_used_ + 1) / 2;
  }
  static constexpr std::size_t FRAME_UNITS = ENTRY_SLOTS + Cap / 16;

 private:
  KELP_ALWAYS_INLINE Arguments arguments_in_place(ArgEntry* entries, const A&... a) const {
    if (plain_ && plain_text_) return Arguments::from_str(Str::from_utf8_unchecked(plain_text_, plain_len_));
    const std::uint8_t* t = static_bytes_ ? static_bytes_ : bytes_;
    if (plain_) return Arguments::from_str(Str::from_utf8_unchecked(reinterpret_cast<const char*>(t), plain_len_));
    fill(entries, a...);
    return Arguments::from_template(t, entries);
  }

  panic::Location loc_;
  const char* plain_text_ = nullptr;
  const std::uint8_t* static_bytes_ = nullptr;
  std::size_t plain_len_ = 0;
  std::size_t capacity_ = 0;
  std::uint16_t words_used_ = 0;
  std::uint16_t len_ = 0;
  std::uint16_t entry_count_ = 0;
  bool plain_ = false;
  bool identity_ = false;
  bool single_ = false;
  alignas(8) std::uint8_t bytes_[Cap] = {};
  EntryPlan plan_[ENTRY_SLOTS] = {};
};

#if !KELP_CLANG
#pragma GCC diagnostic pop
#endif

template <class T>
struct TypeIdentity {
  using type = T;
};
template <class T>
using id_t = typename TypeIdentity<T>::type;

template <class... A> using FormatString64 = BasicFormatString<64, id_t<A>...>;
template <class... A> using FormatString256 = BasicFormatString<256, id_t<A>...>;
template <class... A> using FormatString1K = BasicFormatString<1024, id_t<A>...>;
template <class... A> using FormatString8K = BasicFormatString<8192, id_t<A>...>;

// fmt::FormatString<A...> as a front end receives it: deduced from the
// first parameter, so a literal there still goes to the tier overloads.
template <class F, class... A>
concept FormatStringFor = std::is_same_v<F, BasicFormatString<WRAPPER_CAP, A...>>;

// ---- The static form -----------------------------------------------------

template <FixedString S>
consteval auto compile_untyped() {
  Compiled<inline_bound(S.size), S.size / 2 * 3 + 1> c;
  compile(S.data, S.size, c, nullptr, 0);
  return c;
}

template <FixedString S>
inline constexpr auto untyped = compile_untyped<S>();

// The template exactly sized, in read-only storage shared by every call.
template <std::size_t Len, std::size_t Entries>
struct StaticTemplate {
  std::uint8_t bytes[Len ? Len : 1] = {};
  EntryPlan entries[Entries ? Entries : 1] = {};
};

template <FixedString S>
consteval auto shrink() {
  constexpr auto& big = untyped<S>;
  StaticTemplate<big.len, big.entry_count> t;
  for (std::size_t i = 0; i < big.len; ++i) t.bytes[i] = big.bytes[i];
  for (std::size_t i = 0; i < big.entry_count; ++i) t.entries[i] = big.entries[i];
  return t;
}

template <FixedString S>
inline constexpr auto static_template = shrink<S>();

template <FixedString S, class... A>
consteval bool check_static() {
  constexpr ArgInfo infos[sizeof...(A) + 1] = {arg_info<A>()..., ArgInfo{}};
  check_arguments(untyped<S>, infos, sizeof...(A));
  return true;
}

// The `_f` literal cannot take the caller's location with it: its panics
// report this header.
template <EntryPlan P, class... A>
KELP_ALWAYS_INLINE ArgEntry make_static_entry(const void* const* ptrs) {
  if constexpr (P.is_count) {
    return ArgEntry::from_count(Tables<A...>::count[P.arg](ptrs[P.arg]));
  } else {
    if constexpr (Tables<A...>::c_string[P.arg] && reads_text(P.kind)) {
      if (*static_cast<const char* const*>(ptrs[P.arg]) == nullptr) [[unlikely]]
        null_c_string(panic::Location::caller());
    }
    return ArgEntry::from_value(ptrs[P.arg], Tables<A...>::render[P.arg][static_cast<std::size_t>(P.kind)]);
  }
}

// Every entry is a constant of the template: the array is filled with
// straight-line stores.
template <FixedString S, class... A, std::size_t... I>
KELP_ALWAYS_INLINE void fill_static(ArgEntry* out, std::index_sequence<I...>, const A&... a) {
  if constexpr (sizeof...(A) > 0) {
    const void* const ptrs[] = {static_cast<const void*>(std::addressof(a))...};
    if constexpr (sizeof...(I) > 0) {
      const int stored[] = {((out[I] = make_static_entry<untyped<S>.entries[I], A...>(ptrs)), 0)...};
      (void)stored;
    }
  }
}

}  // namespace kelp::fmt::detail

namespace kelp::fmt {

// A format string literal compiled once into read-only storage.
template <detail::FixedString S>
struct StaticFormat {
  static constexpr std::size_t ENTRIES = detail::untyped<S>.entry_count;
  static constexpr std::size_t INLINE_BYTES = 1;
  static constexpr std::size_t ENTRY_SLOTS = ENTRIES ? ENTRIES : 1;

  template <class... A>
  static KELP_ALWAYS_INLINE Arguments arguments(ArgEntry* entries, const A&... a) {
    static_assert(detail::check_static<S, A...>());
    if constexpr (!detail::untyped<S>.plain) detail::fill_static<S>(entries, std::make_index_sequence<ENTRIES>{}, a...);
    return arguments_over(entries);
  }
  // The same interface as the inline form; the bytes are in read-only storage.
  template <class... A>
  static KELP_ALWAYS_INLINE Arguments arguments(std::uint8_t*, ArgEntry* entries, const A&... a) {
    return arguments(entries, a...);
  }
  template <class Use, class... A>
  static KELP_ALWAYS_INLINE decltype(auto) with_arguments(Use&& use, const A&... a) {
    ArgEntry entries[ENTRY_SLOTS];
    return use(arguments(entries, a...));
  }

  // The message over an argument array already filled.
  static Arguments arguments_over(const ArgEntry* entries) noexcept {
    constexpr auto& c = detail::untyped<S>;
    if constexpr (c.plain) {
      (void)entries;
      if constexpr (!c.plain_in_bytes)
        return Arguments::from_str(Str::from_utf8_unchecked(S.data, c.plain_len));
      else
        return Arguments::from_str(Str::from_utf8_unchecked(
            reinterpret_cast<const char*>(detail::static_template<S>.bytes), c.plain_len));
    } else {
      return Arguments::from_template(detail::static_template<S>.bytes, entries);
    }
  }

  static constexpr bool single_default() noexcept { return detail::untyped<S>.single_default; }
  static constexpr Kind single_kind() noexcept { return detail::untyped<S>.entries[0].kind; }
  template <class... A>
  static KELP_ALWAYS_INLINE Result render_single(Write& sink, const A&... a) {
    static_assert(detail::check_static<S, A...>());
    check_single(a...);
    return detail::render_single_value(sink, detail::untyped<S>.entries[0].kind, a...);
  }
  template <class... A>
  static KELP_ALWAYS_INLINE void check_single(const A&... a) {
    if constexpr (sizeof...(A) == 1) (detail::check_text_argument(a, single_kind(), panic::Location::caller()), ...);
  }
  static constexpr std::size_t capacity() noexcept { return detail::estimated_capacity_of(detail::untyped<S>); }
};

}  // namespace kelp::fmt

namespace kelp::fmt::detail {

template <std::size_t Cap, class... A>
template <FixedString S>
  requires(Cap == WRAPPER_CAP)
consteval BasicFormatString<Cap, A...>::BasicFormatString(StaticFormat<S>, panic::Location loc) : loc_(loc) {
  constexpr auto& c = untyped<S>;
  check_static<S, A...>();
  if (c.entry_count > PLAN_SLOTS) format_string_too_long_for_FormatString_use_the_f_literal();
  for (std::size_t e = 0; e < c.entry_count; ++e) plan_[e] = c.entries[e];
  entry_count_ = static_cast<std::uint16_t>(c.entry_count);
  len_ = static_cast<std::uint16_t>(c.len);
  plain_ = c.plain;
  plain_text_ = c.plain && !c.plain_in_bytes ? S.data : nullptr;
  plain_len_ = c.plain_len;
  static_bytes_ = static_template<S>.bytes;
  identity_ = is_identity_plan(c, sizeof...(A));
  single_ = identity_ && c.single_default;
  capacity_ = estimated_capacity_of(c);
}

}  // namespace kelp::fmt::detail

namespace kelp::fmt {

// A checked format string for functions that pass one on, as a logger does:
//
//   template <class... Args>
//   void log(kelp::FormatString<Args...> f, Args&&... args) {
//     kelp::String line = kelp::format(f, args...);
//     ...
//   }
//   log("{} of {}", done, total);    // checked against (int, int) here
//
// It takes a literal (checked and compiled at compile time, as the front
// ends do) or a `_f` literal, and kelp::format, format_to, format_args and
// io::write take it. It holds up to 240 template bytes, about as many as the
// literal has; a longer one is the compile error
// format_string_too_long_for_FormatString_use_the_f_literal, and its `_f`
// form, which stays in read-only storage, is taken at any length. A count
// argument out of range or a null C string panics at the line that wrote
// the literal.
template <class... Args>
using FormatString = detail::BasicFormatString<detail::WRAPPER_CAP, std::remove_cvref_t<Args>...>;

}  // namespace kelp::fmt

namespace kelp {
using fmt::FormatString;
}

namespace kelp::literals {
// "{} items"_f: a format string in read-only storage. (constexpr, not
// consteval: Clang 14 does not evaluate a consteval literal operator used
// inside a template and leaves a call to it.)
template <fmt::detail::FixedString S>
constexpr fmt::StaticFormat<S> operator""_f() {
  return {};
}
}  // namespace kelp::literals

#include <kelp/detail/epilogue.hpp>
