// The ranges of a Str's pattern operations: split and its family, matches
// and match_indices, and the definitions of Str's find, rfind, contains,
// starts_with and ends_with for every kind of pattern. kelp/str/str.hpp
// includes this header.
//
//   kelp::Str csv = "a,b,,c";
//   for (kelp::Str field : csv.split(',')) std::printf("[%.*s]", int(field.len()), field.data());
//   auto [key, value] = kelp::Str("k=v=w").split_once('=').unwrap();  // "k", "v=w"
//   std::size_t words = std::ranges::distance(kelp::Str("a b  c").split(U' '));  // 4
//   kelp::Option<std::size_t> at = kelp::Str("x.y.z").rfind(".");     // Some(3)
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <utility>

#include <kelp/option/option.hpp>
#include <kelp/str/detail/str_class.hpp>
#include <kelp/str/pattern.hpp>

namespace kelp::str {

namespace detail {

// The type of the pattern picks the searcher, so the ranges below need nothing but next_match and
// next_match_back from it. A needle is handed on as pointer and length, so its bytes must outlive
// the searcher.
inline pattern::StrSearcher make_searcher(Str hay, Str needle) noexcept { return pattern::StrSearcher::new_(hay, needle); }
inline pattern::CharSearcher make_searcher(Str hay, char32_t c) noexcept { return pattern::CharSearcher(hay, c); }
// A char of 0x80 or more is a lone UTF-8 byte, no character: it matches
// nothing (0xD800 is no scalar value).
inline pattern::CharSearcher make_searcher(Str hay, char c) noexcept {
  // Plain char may be signed. Without the cast a byte such as 0xE9 could be negative, pass the
  // test below 0x80 and turn into a huge char32_t.
  const auto b = static_cast<unsigned char>(c);
  return pattern::CharSearcher(hay, b < 0x80 ? char32_t{b} : char32_t{0xD800});
}
// Anything that is neither char32_t nor char counts as a predicate. The searcher keeps its own
// copy of the callable, so pred may be a temporary.
template <class F>
  requires(!std::is_same_v<F, char32_t> && !std::is_same_v<F, char>)
pattern::CharPredicateSearcher<F> make_searcher(Str hay, const F& pred) {
  return pattern::CharPredicateSearcher<F>(hay, pred);
}

// Bytes a..b of hay, with no check: a <= b <= hay.len() must hold, or b - a wraps around, and both
// offsets must lie on character boundaries for the result to be valid UTF-8. Offsets taken from
// matches, 0 and the length meet this.
inline Str sub(Str hay, std::size_t a, std::size_t b) noexcept {
  return Str::from_utf8_unchecked(hay.data() + a, b - a);
}

// A range whose items come from Derived::next(): a forward range (the
// iterator holds a copy of the state, so copies advance independently).
template <class Derived, class Item>
class SearchRange {
 public:
  // Each iterator runs one item ahead: cur_ is the item already fetched, and state_ is ready to
  // produce the one after it.
  class iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using reference = Item;
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;  // `*it` is no reference

    // With cur_ empty, a default iterator is the end iterator. This is why every Derived, and the
    // searcher inside it, must be default-constructible.
    iterator() = default;
    // The iterator must not be at the end, since the value is read without testing that there is
    // one.
    Item operator*() const noexcept { return cur_.value_unchecked(); }
    // The search for the following item happens here, so the cost of a step lies in the increment
    // and dereferencing is cheap.
    iterator& operator++() {
      cur_ = state_.next();
      ++index_;
      return *this;
    }
    // Copies the whole searcher state to keep the old position; prefer ++it where the old iterator
    // is not needed.
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    // Two iterators of one range are equal at the same item, or both at the end.
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      // Reaching the end shows as an empty cur_, whatever the index is, so a loop can stop against
      // a default-built end() whose index_ is 0.
      if (a.cur_.is_none() || b.cur_.is_none()) return a.cur_.is_none() == b.cur_.is_none();
      // The index counts steps from begin() and says nothing about which text is searched.
      // Comparing iterators of unrelated ranges, or of one range before and after a next() call on
      // it, therefore has no meaning.
      return a.index_ == b.index_;
    }

   private:
    friend class SearchRange;
    // Derived is still incomplete when it names SearchRange as its base. This member compiles
    // because a nested class of a template is not instantiated until it is needed, by which time
    // Derived is complete.
    Derived state_;
    Option<Item> cur_;
    // Number of increments since begin(); it stands in for comparing searcher states.
    std::size_t index_ = 0;
  };

  // Works on a copy, so the range itself does not move and begin() can be called again. Iteration
  // starts from wherever earlier next() calls on the range have left it, and the first search runs
  // here.
  iterator begin() const {
    iterator it;
    it.state_ = static_cast<const Derived&>(*this);
    it.cur_ = it.state_.next();
    return it;
  }
  // Builds a full default state just to hold an empty cur_; that state is not advanced by a normal
  // loop.
  iterator end() const noexcept { return iterator(); }
};

// The state every split shares: the unsplit range start..end and the
// searcher over the haystack.
template <class S>
struct SplitCore {
  // The whole haystack, which stays unchanged: start, end and the offsets the searcher reports all
  // count bytes from its beginning.
  Str hay;
  // Moves to the end of each match found from the front, while end moves to the start of each
  // match found from the back. What lies between them has not been handed out.
  std::size_t start = 0;
  std::size_t end = 0;
  // Must search this same hay, because its offsets are used to cut pieces. It keeps its own
  // position, so copying a SplitCore copies both in step.
  S m;
  // When false, an empty piece after the last separator is left out. next_back turns it to true
  // once it has dealt with that piece.
  bool allow_trailing_empty = true;
  // Set once the last piece has been given out or dropped; from then on every method here returns
  // None.
  bool finished = false;

  // A default state is not marked finished, so it does not by itself mean an exhausted split. The
  // end iterator is recognised by its empty cur_ instead.
  SplitCore() = default;
  SplitCore(Str h, S searcher, bool trailing) : hay(h), end(h.len()), m(searcher), allow_trailing_empty(trailing) {}

  // Hands out all of start..end as one piece without searching, and at most once. For "a,b," split
  // at ',' start and end are both 4 after "b": the piece is "" when trailing empties are allowed
  // and None otherwise.
  Option<Str> get_end() noexcept {
    if (!finished) {
      // Set before the test below, so that a dropped empty piece ends the split too.
      finished = true;
      if (allow_trailing_empty || end > start) return sub(hay, start, end);
    }
    return None;
  }
  // A piece runs from start to the next match, and start then jumps over the match. In "a,b,,c"
  // the matches 1..2, 3..4 and 4..5 give "a", "b" and "" (4..4), and get_end gives the remaining
  // 5..6, "c".
  Option<Str> next() {
    if (finished) return None;
    if (const Option<pattern::Match> hit = m.next_match()) {
      const Str piece = sub(hay, start, hit->start);
      start = hit->end;
      return piece;
    }
    return get_end();
  }
  // As next, but the piece reaches to the end of the match, so the pieces joined together give
  // back the haystack: "a\nb" split at '\n' gives "a\n" and "b".
  Option<Str> next_inclusive() {
    if (finished) return None;
    if (const Option<pattern::Match> hit = m.next_match()) {
      const Str piece = sub(hay, start, hit->end);
      start = hit->end;
      return piece;
    }
    return get_end();
  }
  // The mirror of next: pieces come from the back and end shrinks towards start.
  Option<Str> next_back() {
    if (finished) return None;
    if (!allow_trailing_empty) {
      // The piece after a trailing match is dropped: the first piece from
      // the back counts only when it is not empty.
      allow_trailing_empty = true;
      // The flag is already true, so this call skips the block and recurses once at most. For
      // "a,b," it yields the empty 4..4, which is dropped, and the code below goes on to "b". For
      // "a,b" it yields "b", which is returned.
      Option<Str> last = next_back();
      if (last.is_some() && !last->is_empty()) return last;
      // The dropped piece was the whole text, as with an empty haystack. Going on would hand out
      // that empty piece after all.
      if (finished) return None;
    }
    if (const Option<pattern::Match> hit = m.next_match_back()) {
      const Str piece = sub(hay, hit->end, end);
      end = hit->start;
      return piece;
    }
    // No separator is left, so the front piece is the last one. It is returned even when empty:
    // ",a" gives "a" and then "".
    finished = true;
    return sub(hay, start, end);
  }
};

}  // namespace detail

// The ranges. Each is also a one-pass generator: next() returns the next
// item or None.
template <class S>
class Split : public detail::SearchRange<Split<S>, Str> {
 public:
  // Needed by the iterator, which default-constructs its state before begin() assigns it.
  Split() = default;
  Split(Str hay, S s) : core_(hay, s, true) {}
  Option<Str> next() { return core_.next(); }
  // What is not yet split (None once the last piece is out).
  Option<Str> remainder() const noexcept {
    // The separators already passed are not included: after one next() on "a,b,c" split at ','
    // this is "b,c".
    if (core_.finished) return None;
    return detail::sub(core_.hay, core_.start, core_.end);
  }

 private:
  detail::SplitCore<S> core_;
};

// Matches are looked for from the back, so for a needle that can overlap itself the cuts may
// differ from those of Split: "aaa" by "aa" cuts at 1..3 here and at 0..2 there.
template <class S>
class RSplit : public detail::SearchRange<RSplit<S>, Str> {
 public:
  RSplit() = default;
  RSplit(Str hay, S s) : core_(hay, s, true) {}
  Option<Str> next() { return core_.next_back(); }

 private:
  detail::SplitCore<S> core_;
};

// Treats the separator as ending a piece. One empty piece at the end is dropped, no more: "a,,"
// split at ',' gives "a" and "".
template <class S>
class SplitTerminator : public detail::SearchRange<SplitTerminator<S>, Str> {
 public:
  SplitTerminator() = default;
  SplitTerminator(Str hay, S s) : core_(hay, s, false) {}
  Option<Str> next() { return core_.next(); }

 private:
  detail::SplitCore<S> core_;
};

// The pieces of a terminated text from the back. The first next_back call drops the empty piece
// after a final separator, so "a,b," gives "b" and then "a".
template <class S>
class RSplitTerminator : public detail::SearchRange<RSplitTerminator<S>, Str> {
 public:
  RSplitTerminator() = default;
  RSplitTerminator(Str hay, S s) : core_(hay, s, false) {}
  Option<Str> next() { return core_.next_back(); }

 private:
  detail::SplitCore<S> core_;
};

// At most n pieces, the last of which is the rest of the text with its separators left in.
template <class S>
class SplitN : public detail::SearchRange<SplitN<S>, Str> {
 public:
  SplitN() = default;
  SplitN(Str hay, S s, std::size_t n) : core_(hay, s, true), count_(n) {}
  Option<Str> next() {
    if (count_ == 0) return None;
    // The last allowed piece takes the rest unsearched. For "a,b,c" and n = 2 the count goes 2 to
    // 1 and gives "a", then 1 to 0 and gives "b,c"; n = 1 gives the whole text. If the text ran
    // out earlier, get_end returns None.
    if (--count_ == 0) return core_.get_end();
    return core_.next();
  }

 private:
  detail::SplitCore<S> core_;
  std::size_t count_ = 0;
};

// Counts pieces from the back, and the last one is the unsplit front: "a,b,c" with n = 2 gives "c"
// and then "a,b".
template <class S>
class RSplitN : public detail::SearchRange<RSplitN<S>, Str> {
 public:
  RSplitN() = default;
  RSplitN(Str hay, S s, std::size_t n) : core_(hay, s, true), count_(n) {}
  Option<Str> next() {
    if (count_ == 0) return None;
    // get_end suits both directions, because next_back has already moved end to the start of the
    // last match.
    if (--count_ == 0) return core_.get_end();
    return core_.next_back();
  }

 private:
  detail::SplitCore<S> core_;
  std::size_t count_ = 0;
};

// With trailing empties off, a text that ends in a separator gives no extra "" after it: "a\n" is
// the single piece "a\n".
template <class S>
class SplitInclusive : public detail::SearchRange<SplitInclusive<S>, Str> {
 public:
  SplitInclusive() = default;
  SplitInclusive(Str hay, S s) : core_(hay, s, false) {}
  Option<Str> next() { return core_.next_inclusive(); }

 private:
  detail::SplitCore<S> core_;
};

// The matched text itself, of most use with a predicate, where it varies. Each character is its
// own match, so a digit test over "a12" gives "1" and "2", not "12".
template <class S>
class Matches : public detail::SearchRange<Matches<S>, Str> {
 public:
  Matches() = default;
  Matches(Str hay, S s) : hay_(hay), m_(s) {}
  Option<Str> next() {
    if (const Option<pattern::Match> hit = m_.next_match()) return detail::sub(hay_, hit->start, hit->end);
    return None;
  }

 private:
  Str hay_;
  S m_;
};

// Matches from the back; each item is still a slice that reads forwards.
template <class S>
class RMatches : public detail::SearchRange<RMatches<S>, Str> {
 public:
  RMatches() = default;
  RMatches(Str hay, S s) : hay_(hay), m_(s) {}
  Option<Str> next() {
    if (const Option<pattern::Match> hit = m_.next_match_back()) return detail::sub(hay_, hit->start, hit->end);
    return None;
  }

 private:
  Str hay_;
  S m_;
};

// Items are (byte offset, matched text).
template <class S>
class MatchIndices : public detail::SearchRange<MatchIndices<S>, std::pair<std::size_t, Str>> {
 public:
  MatchIndices() = default;
  MatchIndices(Str hay, S s) : hay_(hay), m_(s) {}
  Option<std::pair<std::size_t, Str>> next() {
    if (const Option<pattern::Match> hit = m_.next_match())
      return std::pair<std::size_t, Str>(hit->start, detail::sub(hay_, hit->start, hit->end));
    return None;
  }

 private:
  Str hay_;
  S m_;
};

// Offsets count from the front of the haystack although the search runs from the back: ',' in
// "a,b,c" gives 3 and then 1.
template <class S>
class RMatchIndices : public detail::SearchRange<RMatchIndices<S>, std::pair<std::size_t, Str>> {
 public:
  RMatchIndices() = default;
  RMatchIndices(Str hay, S s) : hay_(hay), m_(s) {}
  Option<std::pair<std::size_t, Str>> next() {
    if (const Option<pattern::Match> hit = m_.next_match_back())
      return std::pair<std::size_t, Str>(hit->start, detail::sub(hay_, hit->start, hit->end));
    return None;
  }

 private:
  Str hay_;
  S m_;
};

}  // namespace kelp::str

namespace kelp {

// The byte offset of the first match, not a count of characters. For a predicate it is where the
// first accepted character starts.
template <str::CharPattern P>
Option<typename str::detail::Deferred<std::size_t, P>::type> Str::find(P pat) const {
  auto s = str::detail::make_searcher(*this, pat);
  if (const Option<str::pattern::Match> hit = s.next_match()) return hit->start;
  return None;
}
// No parameter mentions D; it makes the return type dependent, so that type is not resolved until
// a call instantiates the template.
template <class D>
Option<typename str::detail::Deferred<std::size_t, D>::type> Str::rfind(Str needle) const noexcept {
  // A one-byte needle is ASCII, and such a byte does not occur inside a longer UTF-8 sequence, so
  // a plain byte search finds a true character boundary and spares setting up a StrSearcher. An
  // empty haystack gives NOT_FOUND without a read.
  if (needle.len_ == 1) {
    const std::size_t at = str::pattern::detail::byte_rfind(reinterpret_cast<const std::uint8_t*>(ptr_), len_,
                                                             static_cast<std::uint8_t>(needle.ptr_[0]));
    if (at == str::detail::NOT_FOUND) return None;
    return at;
  }
  // This path takes the empty needle too. It matches at the haystack's end first, so the result is
  // the length.
  auto s = str::pattern::StrSearcher::new_(*this, needle);
  if (const Option<str::pattern::Match> hit = s.next_match_back()) return hit->start;
  return None;
}
template <str::CharPattern P>
Option<typename str::detail::Deferred<std::size_t, P>::type> Str::rfind(P pat) const {
  auto s = str::detail::make_searcher(*this, pat);
  if (const Option<str::pattern::Match> hit = s.next_match_back()) return hit->start;
  return None;
}
template <str::CharPattern P>
bool Str::contains(P pat) const {
  return find(pat).is_some();
}
template <str::CharPattern P>
bool Str::starts_with(P pat) const {
  if constexpr (std::is_same_v<P, char32_t>) {
    // Meant for the non-template char32_t overload, which wins over this template for an exact
    // argument; without that overload the call would come back here.
    return starts_with(static_cast<char32_t>(pat));
  } else if constexpr (std::is_same_v<P, char>) {
    // The length test must come first, as an empty text has no ptr_[0]. Bytes of 0x80 and above
    // are refused, in line with make_searcher, since they would be part of a character.
    return len_ != 0 && static_cast<unsigned char>(pat) < 0x80 && ptr_[0] == pat;
  } else {
    // decode_front needs at least one byte, so an empty text is answered before the predicate is
    // asked.
    if (len_ == 0) return false;
    // A local copy, because decode_front moves the pointer it is given.
    const char* p = ptr_;
    return static_cast<bool>(pat(str::detail::decode_front(p)));
  }
}
template <str::CharPattern P>
bool Str::ends_with(P pat) const {
  if constexpr (std::is_same_v<P, char32_t>) {
    return ends_with(static_cast<char32_t>(pat));
  } else if constexpr (std::is_same_v<P, char>) {
    // A byte below 0x80 is a complete character in UTF-8, so comparing the last byte is enough.
    return len_ != 0 && static_cast<unsigned char>(pat) < 0x80 && ptr_[len_ - 1] == pat;
  } else {
    if (len_ == 0) return false;
    // decode_back takes the position just past the character and steps it backwards, hence the
    // pointer to the end.
    const char* e = ptr_ + len_;
    return static_cast<bool>(pat(str::detail::decode_back(e)));
  }
}

// The range-returning members, for a Str needle and for a character pattern.
inline str::Split<str::pattern::StrSearcher> Str::split(Str sep) const noexcept {
  // The range points into both this text and sep, so both must outlive it. An empty sep matches at
  // every boundary, so "ab" gives "", "a", "b" and "".
  return str::Split<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
// Not noexcept, unlike the Str version: a predicate is copied into the searcher, and that copy may
// throw.
template <str::CharPattern P>
str::Split<str::detail::searcher_t<P>> Str::split(P sep) const {
  return str::Split<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::RSplit<str::pattern::StrSearcher> Str::rsplit(Str sep) const noexcept {
  return str::RSplit<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::RSplit<str::detail::searcher_t<P>> Str::rsplit(P sep) const {
  return str::RSplit<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::SplitTerminator<str::pattern::StrSearcher> Str::split_terminator(Str sep) const noexcept {
  return str::SplitTerminator<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::SplitTerminator<str::detail::searcher_t<P>> Str::split_terminator(P sep) const {
  return str::SplitTerminator<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::RSplitTerminator<str::pattern::StrSearcher> Str::rsplit_terminator(Str sep) const noexcept {
  return str::RSplitTerminator<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::RSplitTerminator<str::detail::searcher_t<P>> Str::rsplit_terminator(P sep) const {
  return str::RSplitTerminator<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::SplitInclusive<str::pattern::StrSearcher> Str::split_inclusive(Str sep) const noexcept {
  return str::SplitInclusive<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::SplitInclusive<str::detail::searcher_t<P>> Str::split_inclusive(P sep) const {
  return str::SplitInclusive<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::Matches<str::pattern::StrSearcher> Str::matches(Str sep) const noexcept {
  return str::Matches<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::Matches<str::detail::searcher_t<P>> Str::matches(P sep) const {
  return str::Matches<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::RMatches<str::pattern::StrSearcher> Str::rmatches(Str sep) const noexcept {
  return str::RMatches<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::RMatches<str::detail::searcher_t<P>> Str::rmatches(P sep) const {
  return str::RMatches<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::MatchIndices<str::pattern::StrSearcher> Str::match_indices(Str sep) const noexcept {
  return str::MatchIndices<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::MatchIndices<str::detail::searcher_t<P>> Str::match_indices(P sep) const {
  return str::MatchIndices<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}
inline str::RMatchIndices<str::pattern::StrSearcher> Str::rmatch_indices(Str sep) const noexcept {
  return str::RMatchIndices<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep));
}
template <str::CharPattern P>
str::RMatchIndices<str::detail::searcher_t<P>> Str::rmatch_indices(P sep) const {
  return str::RMatchIndices<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep));
}

// The searcher is built even for n = 0, although the range then yields nothing.
inline str::SplitN<str::pattern::StrSearcher> Str::splitn(std::size_t n, Str sep) const noexcept {
  return str::SplitN<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep), n);
}
template <str::CharPattern P>
str::SplitN<str::detail::searcher_t<P>> Str::splitn(std::size_t n, P sep) const {
  return str::SplitN<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep), n);
}
inline str::RSplitN<str::pattern::StrSearcher> Str::rsplitn(std::size_t n, Str sep) const noexcept {
  return str::RSplitN<str::pattern::StrSearcher>(*this, str::pattern::StrSearcher::new_(*this, sep), n);
}
template <str::CharPattern P>
str::RSplitN<str::detail::searcher_t<P>> Str::rsplitn(std::size_t n, P sep) const {
  return str::RSplitN<str::detail::searcher_t<P>>(*this, str::detail::make_searcher(*this, sep), n);
}

// Cuts at the first match and leaves the match out of both halves: "k=v=w" at "=" matches 1..2 and
// gives 0..1, "k", and 2..5, "v=w".
template <class D>
Option<typename str::detail::Deferred<std::pair<Str, Str>, D>::type> Str::split_once(Str sep) const noexcept {
  auto s = str::pattern::StrSearcher::new_(*this, sep);
  if (const Option<str::pattern::Match> hit = s.next_match())
    return std::pair<Str, Str>(str::detail::sub(*this, 0, hit->start), str::detail::sub(*this, hit->end, len_));
  // Without a separator there is no pair, whereas split would give the whole text as one piece.
  return None;
}
// One matching character is removed, not a run of them: "a  b" at ' ' gives "a" and " b".
template <str::CharPattern P>
Option<typename str::detail::Deferred<std::pair<Str, Str>, P>::type> Str::split_once(P sep) const {
  auto s = str::detail::make_searcher(*this, sep);
  if (const Option<str::pattern::Match> hit = s.next_match())
    return std::pair<Str, Str>(str::detail::sub(*this, 0, hit->start), str::detail::sub(*this, hit->end, len_));
  return None;
}
// Cuts at the last match: "k=v=w" at "=" matches 3..4 and gives "k=v" and "w".
template <class D>
Option<typename str::detail::Deferred<std::pair<Str, Str>, D>::type> Str::rsplit_once(Str sep) const noexcept {
  auto s = str::pattern::StrSearcher::new_(*this, sep);
  if (const Option<str::pattern::Match> hit = s.next_match_back())
    return std::pair<Str, Str>(str::detail::sub(*this, 0, hit->start), str::detail::sub(*this, hit->end, len_));
  return None;
}
template <str::CharPattern P>
Option<typename str::detail::Deferred<std::pair<Str, Str>, P>::type> Str::rsplit_once(P sep) const {
  auto s = str::detail::make_searcher(*this, sep);
  if (const Option<str::pattern::Match> hit = s.next_match_back())
    return std::pair<Str, Str>(str::detail::sub(*this, 0, hit->start), str::detail::sub(*this, hit->end, len_));
  return None;
}

}  // namespace kelp

// The ranges borrow their text.
template <class S>
inline constexpr bool std::ranges::enable_borrowed_range<kelp::str::Split<S>> = true;
// Iterators carry their own copy of the state, so they outlive the range object as long as the
// text and a string needle live. The marking lets std::ranges algorithms return real iterators for
// a temporary range; for an unmarked type they return std::ranges::dangling.
template <class S>
inline constexpr bool std::ranges::enable_borrowed_range<kelp::str::RSplit<S>> = true;
template <class S>
inline constexpr bool std::ranges::enable_borrowed_range<kelp::str::Matches<S>> = true;
template <class S>
inline constexpr bool std::ranges::enable_borrowed_range<kelp::str::MatchIndices<S>> = true;

#include <kelp/detail/epilogue.hpp>
