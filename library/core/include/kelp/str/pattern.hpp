// The searchers behind a Str's find, split, matches and replace: a string
// needle (Two-Way), one character (a byte search for its last byte, then a
// compare) and a predicate over characters. Nothing here allocates.
//
//   using kelp::str::pattern::StrSearcher;
//   StrSearcher s = StrSearcher::new_("a-b--c", "--");
//   kelp::Option<kelp::str::pattern::Match> m = s.next_match();   // bytes 3..5
//   bool has = kelp::str::pattern::is_contained_in("--", "a-b--c"); // true
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <kelp/config.hpp>
#include <kelp/detail/construct.hpp>
#include <kelp/option/option.hpp>
#include <kelp/slice/memchr.hpp>
#include <kelp/str/detail/str_class.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::str::pattern {

// One step of a search. Consecutive steps cover the haystack front to back
// (or back to front) without gaps or overlaps: a Hit is the needle at
// start..end, a Miss is a run start..end where no match begins, End means
// the haystack is used up.
struct SearchStep {
  enum class Kind : std::uint8_t { Hit, Miss, End };
  Kind kind;
  std::size_t start;
  std::size_t end;

  static constexpr SearchStep hit(std::size_t a, std::size_t b) noexcept { return {Kind::Hit, a, b}; }
  static constexpr SearchStep miss(std::size_t a, std::size_t b) noexcept { return {Kind::Miss, a, b}; }
  static constexpr SearchStep done() noexcept { return {Kind::End, 0, 0}; }
  friend constexpr bool operator==(const SearchStep&, const SearchStep&) noexcept = default;
};

// Where a match lies: bytes start..end of the haystack.
struct Match {
  std::size_t start;
  std::size_t end;
  friend constexpr bool operator==(const Match&, const Match&) noexcept = default;
};

namespace detail {
struct StrSearcherAccess;
}

// A string needle. An empty needle matches at every character boundary,
// the haystack's end included; otherwise the Two-Way algorithm (Crochemore
// and Perrin): linear time, constant space. Searching from the front and
// from the back share the unsearched range, so the two directions meet
// without reporting a byte twice.
class KELP_API StrSearcher {
 public:
  StrSearcher() noexcept = default;
  static StrSearcher new_(Str haystack, Str needle) noexcept;

  SearchStep next() noexcept;
  SearchStep next_back() noexcept;
  // The next Hit, skipping misses; None at End. Forward, a vector filter
  // (as in is_contained_in) finds candidates, handing over to Two-Way when
  // too many of them fail; the match found is the same.
  Option<Match> next_match() noexcept;
  Option<Match> next_match_back() noexcept;

  Str haystack() const noexcept { return Str::from_utf8_unchecked(hay_, hay_len_); }
  Str needle() const noexcept { return Str::from_utf8_unchecked(needle_, needle_len_); }

  // The factorisation, for tests: the critical position (front and back),
  // the period, the byte mask, and whether the needle is in long-period mode.
  std::size_t critical_index() const noexcept { return crit_; }
  std::size_t critical_index_back() const noexcept { return crit_back_; }
  std::size_t period() const noexcept { return period_; }
  std::uint64_t byte_mask() const noexcept { return byte_mask_; }
  bool long_period() const noexcept { return long_period_; }

 private:
  friend struct detail::StrSearcherAccess;
  template <bool MatchOnly>
  SearchStep two_way_forward() noexcept;
  template <bool MatchOnly>
  SearchStep two_way_backward() noexcept;
  SearchStep empty_forward() noexcept;
  SearchStep empty_backward() noexcept;

  const char* hay_ = "";
  std::size_t hay_len_ = 0;
  const char* needle_ = "";
  std::size_t needle_len_ = 0;
  // Shared by both states: the unsearched range is position_..end_.
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  // Two-Way state.
  std::size_t crit_ = 0;
  std::size_t crit_back_ = 0;
  std::size_t period_ = 1;
  std::uint64_t byte_mask_ = 0;
  std::size_t known_prefix_ = 0;  // needle bytes known to match, front search
  std::size_t known_suffix_ = 0;  // needle bytes from here on known to match, back search
  bool long_period_ = false;
  // The needle offset whose byte next_match's vector filter compares along
  // with the first byte; 0 when the filter is not used (short needles, and
  // needles whose first byte equals each of their last four).
  std::size_t probe_ = 0;
  // Empty-needle state.
  bool empty_ = true;
  bool hit_next_fw_ = true;
  bool hit_next_bw_ = true;
  bool finished_ = false;
};

// True when `needle` occurs in `haystack`. Two needle bytes are compared
// against 16 (or, where the CPU has AVX2, 32) haystack positions at once,
// each candidate verified; needles whose first byte equals each of their
// last four take the Two-Way search instead.
KELP_API bool is_contained_in(Str needle, Str haystack) noexcept;

namespace detail {
// The fixed vector paths is_contained_in chooses between, for tests and
// benchmarks (AVX2 falls back to SSE2 on a CPU without it). Same answers.
KELP_API bool is_contained_in_sse2(Str needle, Str haystack) noexcept;
KELP_API bool is_contained_in_avx2(Str needle, Str haystack) noexcept;

// Byte searches over p[0..n): short ranges byte by byte.
inline std::size_t byte_find(const std::uint8_t* p, std::size_t n, std::uint8_t b) noexcept {
  if (n < 16) {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] == b) return i;
    return str::detail::NOT_FOUND;
  }
  const Option<std::size_t> at = slice::memchr::memchr_aligned(b, {p, n});
  return at.is_some() ? *at : str::detail::NOT_FOUND;
}
inline std::size_t byte_rfind(const std::uint8_t* p, std::size_t n, std::uint8_t b) noexcept {
  if (n < 16) {
    for (std::size_t i = n; i > 0;)
      if (p[--i] == b) return i;
    return str::detail::NOT_FOUND;
  }
  const Option<std::size_t> at = slice::memchr::memrchr(b, {p, n});
  return at.is_some() ? *at : str::detail::NOT_FOUND;
}
}  // namespace detail

// One character. It looks for the last byte of the character's UTF-8 form
// and then checks the bytes before it. A char32_t that is no scalar value
// (a surrogate, or above U+10FFFF) never occurs in text: it matches nothing.
class CharSearcher {
 public:
  CharSearcher() noexcept = default;
  CharSearcher(Str haystack, char32_t c) noexcept
      : hay_(reinterpret_cast<const std::uint8_t*>(haystack.data())), back_(haystack.len()), hay_len_(haystack.len()) {
    if (!str::detail::is_scalar_value(c)) return;  // len_ stays 0: no match
    const auto v = static_cast<std::uint32_t>(c);
    if (v < 0x80) {
      utf8_[0] = static_cast<std::uint8_t>(v);
      len_ = 1;
    } else if (v < 0x800) {
      utf8_[0] = static_cast<std::uint8_t>(0xC0 | (v >> 6));
      utf8_[1] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
      len_ = 2;
    } else if (v < 0x10000) {
      utf8_[0] = static_cast<std::uint8_t>(0xE0 | (v >> 12));
      utf8_[1] = static_cast<std::uint8_t>(0x80 | ((v >> 6) & 0x3F));
      utf8_[2] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
      len_ = 3;
    } else {
      utf8_[0] = static_cast<std::uint8_t>(0xF0 | (v >> 18));
      utf8_[1] = static_cast<std::uint8_t>(0x80 | ((v >> 12) & 0x3F));
      utf8_[2] = static_cast<std::uint8_t>(0x80 | ((v >> 6) & 0x3F));
      utf8_[3] = static_cast<std::uint8_t>(0x80 | (v & 0x3F));
      len_ = 4;
    }
    last_ = utf8_[len_ - 1];
  }

  Option<Match> next_match() noexcept {
    if (len_ == 0) return None;
    while (front_ <= back_) {
      const std::size_t k = detail::byte_find(hay_ + front_, back_ - front_, last_);
      if (k == str::detail::NOT_FOUND) {
        front_ = back_;
        return None;
      }
      front_ += k + 1;
      if (front_ >= len_ && std::memcmp(hay_ + front_ - len_, utf8_, len_) == 0) return Match{front_ - len_, front_};
    }
    return None;
  }

  Option<Match> next_match_back() noexcept {
    if (len_ == 0) return None;
    while (front_ <= back_) {
      const std::size_t k = detail::byte_rfind(hay_ + front_, back_ - front_, last_);
      if (k == str::detail::NOT_FOUND) {
        back_ = front_;
        return None;
      }
      const std::size_t at = front_ + k;  // the last byte of a candidate
      back_ = at;
      if (at + 1 >= len_ && at + 1 - len_ >= front_ && std::memcmp(hay_ + at + 1 - len_, utf8_, len_) == 0) {
        back_ = at + 1 - len_;
        return Match{at + 1 - len_, at + 1};
      }
    }
    return None;
  }

  Str haystack() const noexcept { return Str::from_utf8_unchecked(reinterpret_cast<const char*>(hay_), hay_len_); }

 private:
  const std::uint8_t* hay_ = nullptr;
  std::size_t front_ = 0;
  std::size_t back_ = 0;
  std::size_t hay_len_ = 0;
  std::uint8_t utf8_[4] = {};
  std::uint8_t len_ = 0;  // 0: the character is no scalar value
  std::uint8_t last_ = 0;
};

// A predicate over characters (a callable taking char32_t and returning
// bool): each character for which it holds is a match.
template <class F>
concept CharPredicate = std::is_invocable_r_v<bool, const F&, char32_t> && !std::is_convertible_v<const F&, Str> &&
                        !std::is_convertible_v<const F&, char32_t>;

namespace detail {
// Holds a callable and makes it default-constructible and assignable (a
// lambda is neither), so that searchers over it are regular values.
template <class F>
class Callable {
 public:
  Callable() noexcept {}
  explicit Callable(const F& f) : some_(true) { std::construct_at(&f_, f); }
  Callable(const Callable& o) : some_(o.some_) {
    if (some_) std::construct_at(&f_, o.f_);
  }
  Callable& operator=(const Callable& o) {
    if (this != &o) {
      reset();
      if (o.some_) {
        std::construct_at(&f_, o.f_);
        some_ = true;
      }
    }
    return *this;
  }
  ~Callable() { reset(); }
  bool operator()(char32_t c) const { return static_cast<bool>(f_(c)); }

 private:
  void reset() noexcept {
    if (some_) f_.~F();
    some_ = false;
  }
  union {
    F f_;
  };
  bool some_ = false;
};
}  // namespace detail

template <class F>
class CharPredicateSearcher {
 public:
  CharPredicateSearcher() = default;
  CharPredicateSearcher(Str haystack, F pred) : hay_(haystack.data()), back_(haystack.len()), hay_len_(haystack.len()), pred_(pred) {}

  Option<Match> next_match() {
    while (front_ < back_) {
      const char* p = hay_ + front_;
      const std::size_t at = front_;
      const char32_t c = str::detail::decode_front(p);
      front_ = static_cast<std::size_t>(p - hay_);
      if (pred_(c)) return Match{at, front_};
    }
    return None;
  }
  Option<Match> next_match_back() {
    while (front_ < back_) {
      const char* e = hay_ + back_;
      const std::size_t at = back_;
      const char32_t c = str::detail::decode_back(e);
      back_ = static_cast<std::size_t>(e - hay_);
      if (pred_(c)) return Match{back_, at};
    }
    return None;
  }
  Str haystack() const noexcept { return Str::from_utf8_unchecked(hay_, hay_len_); }

 private:
  const char* hay_ = "";
  std::size_t front_ = 0;
  std::size_t back_ = 0;
  std::size_t hay_len_ = 0;
  detail::Callable<F> pred_;
};

}  // namespace kelp::str::pattern

#include <kelp/detail/epilogue.hpp>
