// Result<void, E> for a type that opts into result::ZeroNiche: one word, the
// zero word for success, the error's own moves and destruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include <kelp/result/result.hpp>

#include "support/panic_capture.hpp"

namespace {

// A handle whose word is never 0 while it is alive; moving leaves 0 behind.
// Counts the handles destroyed while holding a word.
int g_released = 0;

class Handle {
 public:
  explicit Handle(std::uint64_t word) noexcept : word_(word) {}
  Handle(Handle&& o) noexcept : word_(std::exchange(o.word_, 0)) {}
  Handle(const Handle& o) noexcept : word_(o.word_) {}
  Handle& operator=(Handle&& o) noexcept {
    std::swap(word_, o.word_);
    return *this;
  }
  ~Handle() {
    if (word_ != 0) ++g_released;
  }
  std::uint64_t word() const noexcept { return word_; }

 private:
  std::uint64_t word_;
};

}  // namespace

template <> struct kelp::result::ZeroNiche<Handle> {
  static constexpr bool value = true;
};

namespace {

using R = kelp::Result<void, Handle>;
static_assert(sizeof(R) == sizeof(Handle));
static_assert(sizeof(kelp::Result<void, int>) == 8);  // without the niche: flag + value

std::uint64_t raw(const R& r) {
  std::uint64_t w;
  std::memcpy(&w, &r, sizeof w);
  return w;
}

R check(bool fail) {
  if (fail) return kelp::Err(Handle(0x1234));
  return {};
}

R forward(bool fail) {
  KELP_TRY_VOID(check(fail));
  return R::ok();
}

TEST(ZeroNiche, OkIsTheZeroWordErrIsTheValue) {
  const R ok = forward(false);
  const R err = forward(true);
  EXPECT_TRUE(ok.is_ok());
  EXPECT_FALSE(ok.is_err());
  EXPECT_EQ(raw(ok), 0u);
  EXPECT_TRUE(err.is_err());
  EXPECT_EQ(raw(err), 0x1234u);
  EXPECT_EQ(err.error().word(), 0x1234u);
}

TEST(ZeroNiche, EachErrorIsReleasedExactlyOnce) {
  g_released = 0;
  {
    R a = check(true);
    R b = std::move(a);  // a keeps the zero word: success, nothing to release
    EXPECT_TRUE(a.is_ok());
    EXPECT_TRUE(b.is_err());
    R c = b;  // a copy is a second live handle
    EXPECT_EQ(c.error().word(), 0x1234u);
    c = check(false);  // releases the copy
    EXPECT_EQ(g_released, 1);
    EXPECT_TRUE(c.is_ok());
    c = std::move(b);
    EXPECT_EQ(g_released, 1);
    Handle taken = std::move(c).error();
    EXPECT_EQ(taken.word(), 0x1234u);
  }
  EXPECT_EQ(g_released, 2);
}

TEST(ZeroNiche, UnwrapOfAnErrorPanics) {
  KELP_EXPECT_PANIC(check(true).unwrap(), "called `Result::unwrap()` on an `Err` value");
  KELP_EXPECT_PANIC(check(true).expect("wanted success"), "wanted success");
  check(false).unwrap();
}

TEST(ZeroNiche, ValueAndTheCombinatorsKeepOneWordAndReleaseOnce) {
  KELP_EXPECT_PANIC(check(true).value(), "called `Result::value()` on an `Err` value");
  check(false).value();
  EXPECT_TRUE(static_cast<bool>(check(false)));
  EXPECT_FALSE(static_cast<bool>(check(true)));

  g_released = 0;
  {
    // The error moves through map and and_then; or_else hands it over.
    R mapped = check(true).map([] {});
    static_assert(std::is_same_v<decltype(mapped), R>);
    EXPECT_EQ(raw(mapped), 0x1234u);
    R chained = std::move(mapped).and_then([] { return R::ok(); });
    EXPECT_EQ(raw(chained), 0x1234u);
    EXPECT_EQ(raw(mapped), 0u);
    auto word = std::move(chained).or_else([](Handle h) -> kelp::Result<void, std::uint64_t> {
      return kelp::Err(h.word());
    });
    EXPECT_EQ(word.error(), 0x1234u);
    EXPECT_EQ(g_released, 1);  // the callable's parameter held the only handle
    // From an lvalue the error is copied: a second live handle.
    R err = check(true);
    R copied = err.map([] {});
    EXPECT_EQ(raw(copied), 0x1234u);
    EXPECT_EQ(raw(err), 0x1234u);
    EXPECT_TRUE(check(false).and_then([] { return check(false); }).is_ok());
  }
  EXPECT_EQ(g_released, 3);  // and err and copied
}

}  // namespace
