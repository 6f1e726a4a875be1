// The non-generic channel pieces: the waiting thread's record, the thread
// identity, the zero-capacity token and the receive errors' texts.
#include <gtest/gtest.h>

#include <string>

#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sync/mpmc.hpp>
#include <kelp/thread/spawn.hpp>

namespace {

namespace mpmc = kelp::sync::mpmc;
// Copies by length, so the result does not depend on a terminating NUL.
std::string s(const kelp::String& v) { return std::string(v.as_str().data(), v.as_str().len()); }

TEST(Context, RecordsTheCurrentThreadAndIsShared) {
  const mpmc::context::Context cx = mpmc::context::Context::new_();
  EXPECT_TRUE(cx.thread().ptr_eq(kelp::thread::current()));
  EXPECT_EQ(cx.thread_id(), mpmc::waker::current_thread_id());
  // A fresh context starts with 0 in `select` and a null packet.
  EXPECT_EQ(cx.select().load(), 0u);
  EXPECT_EQ(cx.packet().load(), nullptr);
  const mpmc::context::Context copy = cx;
  // Both handles are const, yet the store succeeds because they refer to one shared record: the 7
  // written through `copy` is read back through `cx`.
  copy.select().store(7);
  EXPECT_EQ(cx.select().load(), 7u);
}

TEST(Context, LiveThreadsHaveDistinctIdentities) {
  // Taken on the thread that stays alive in the scope below, so the two identities being compared
  // belong to threads that exist at the same time.
  const std::uintptr_t mine = mpmc::waker::current_thread_id();
  kelp::thread::scope([&](kelp::thread::Scope& sc) {
    auto h = sc.spawn([] { return mpmc::waker::current_thread_id(); });
    EXPECT_NE(std::move(h).join().unwrap(), mine);
  });
}

TEST(ChannelTexts, DisplayAndDebug) {
  // Pairs the formatted text with the expected one. The token is formatted as its bare number, and
  // 255 is a value whose hexadecimal form has letters, so `{:x?}` and `{:X?}` give different
  // texts, ff and FF.
  struct Case {
    kelp::String got, want;
  };
  const Case cases[] = {
      {kelp::format("{}", mpmc::RecvError{}), kelp::String::from("receiving on a closed channel")},
      {kelp::format("{:?}", mpmc::RecvError{}), kelp::String::from("RecvError")},
      {kelp::format("{}", mpmc::TryRecvError::Empty), kelp::String::from("receiving on an empty channel")},
      {kelp::format("{}", mpmc::TryRecvError::Disconnected), kelp::String::from("receiving on a closed channel")},
      {kelp::format("{:?}", mpmc::TryRecvError::Disconnected), kelp::String::from("Disconnected")},
      {kelp::format("{}", mpmc::RecvTimeoutError::Timeout), kelp::String::from("timed out waiting on channel")},
      {kelp::format("{}", mpmc::RecvTimeoutError::Disconnected),
       kelp::String::from("channel is empty and sending half is closed")},
      {kelp::format("{:?}", mpmc::zero::ZeroToken{255}), kelp::String::from("255")},
      {kelp::format("{:x?}", mpmc::zero::ZeroToken{255}), kelp::String::from("ff")},
      {kelp::format("{:X?}", mpmc::zero::ZeroToken{255}), kelp::String::from("FF")},
  };
  // Converted to std::string so that a mismatch is printed as readable text.
  for (const Case& c : cases) EXPECT_EQ(s(c.got), s(c.want));
}

}  // namespace
