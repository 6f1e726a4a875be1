// Thread handles and ids, the current thread, names (also as the kernel
// sees them), parking, and the thread-local destructors.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include <kelp/fmt.hpp>
#include <kelp/string/string.hpp>
#include <kelp/sys/thread_local_/destructors.hpp>
#include <kelp/thread/internal.hpp>
#include <kelp/thread/spawn.hpp>
#include <kelp/thread/thread.hpp>

#include "support/panic_capture.hpp"

namespace {

using kelp::Str;
using kelp::thread::Thread;
using kelp::thread::ThreadId;
using kelp::time::Duration;

std::string s(const kelp::String& v) { return std::string(v.as_str().data(), v.as_str().len()); }

// Wraps a C string without its NUL. The bytes are not checked, so the caller must pass valid
// UTF-8.
Str str_of(const char* p) { return Str::from_utf8_unchecked(p, strlen(p)); }

TEST(ThreadId, IdsAreUniqueAndIncreasingAcrossThreads) {
  // Sized up front, so each thread can write its own element while the others do the same.
  std::vector<std::uint64_t> ids(8);
  std::vector<kelp::thread::JoinHandle<void>> hs;
  for (int i = 0; i < 8; ++i)
    hs.push_back(kelp::thread::spawn([&ids, i] { ids[i] = ThreadId::new_().as_u64(); }));
  for (auto& h : hs) std::move(h).join().unwrap();
  // Drawn after all the joins, so it must be larger than each id the threads took.
  const std::uint64_t after = ThreadId::new_().as_u64();
  // The threads may draw their ids in any order. Once sorted, a strict less-than between
  // neighbours shows that no two are equal.
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < 8; ++i) {
    EXPECT_NE(ids[i], 0u);
    if (i > 0) {
      EXPECT_LT(ids[i - 1], ids[i]);
    }
    EXPECT_LT(ids[i], after);
  }
  EXPECT_EQ(s(kelp::format("{:?}", ThreadId::from_u64_unchecked(7))), "ThreadId(7)");
}

TEST(ThreadIdDeath, ExhaustedCounterPanics) {
  // The statement runs in a child process, so the exhausted counter does not spoil the ids of
  // later tests. From UINT64_MAX - 1 one more id can be drawn, UINT64_MAX itself; the next request
  // panics and does not wrap to 0.
  EXPECT_DEATH(
      {
        kelp::thread::detail::set_thread_id_counter_for_testing(UINT64_MAX - 1);
        EXPECT_EQ(ThreadId::new_().as_u64(), UINT64_MAX);
        (void)ThreadId::new_();
      },
      "failed to generate unique thread ID: bitspace exhausted");
}

TEST(Current, SameHandleWithinAThreadAndIdTakenEarlierIsKept) {
  const Thread a = kelp::thread::current();
  const Thread b = kelp::thread::current();
  // Both calls must give the same handle, not merely two handles with equal ids.
  EXPECT_TRUE(a.ptr_eq(b));
  EXPECT_EQ(a.id(), kelp::thread::current_::id::get_or_init());
  // A thread whose id exists before its handle keeps that id.
  auto h = kelp::thread::spawn([] {
    // The id is asked for first. Creating the handle afterwards must take over that id and not
    // draw a new one.
    const ThreadId early = kelp::thread::current_::id::get_or_init();
    return early == kelp::thread::current().id();
  });
  EXPECT_TRUE(std::move(h).join().unwrap());
}

TEST(Current, MainThreadIsNamedMainAndSpawnedUnnamedHasNone) {
  // The test runner's main function runs on the process's initial thread.
  ASSERT_TRUE(kelp::thread::main_thread::get().is_some());
  const Thread me = kelp::thread::current();
  // The name "main" belongs to the initial thread only, so these checks are skipped if the test
  // runs on another one.
  if (*kelp::thread::main_thread::get() == me.id()) {
    EXPECT_EQ(me.name(), kelp::Option<Str>(Str("main")));
    EXPECT_EQ(s(kelp::format("{:?}", me)),
              "Thread { id: ThreadId(" + std::to_string(me.id().as_u64()) + "), name: Some(\"main\"), .. }");
  }
  auto h = kelp::thread::spawn([] {
    const Thread t = kelp::thread::current();
    // Searches for the part after the id, because the id's number is not known here.
    return t.name().is_none() && s(kelp::format("{:?}", t)).find("name: None, ..") != std::string::npos;
  });
  EXPECT_TRUE(std::move(h).join().unwrap());
}

TEST(Names, NameForMessagesMakesNoHandle) {
  auto h = kelp::thread::spawn([] {
    // An unnamed spawned thread has no name for messages.
    const bool unnamed = kelp::thread::current_::with_current_name([](kelp::Option<Str> n) { return n.is_none(); });
    return unnamed;
  });
  EXPECT_TRUE(std::move(h).join().unwrap());
  auto named = kelp::thread::Builder().name(Str("msg-name")).spawn([] {
    return kelp::thread::current_::current_name() == kelp::Option<Str>(Str("msg-name"));
  });
  EXPECT_TRUE(std::move(named).unwrap().join().unwrap());
  if (kelp::thread::main_thread::get() == kelp::Option<ThreadId>(kelp::thread::current_::id::get_or_init())) {
    EXPECT_EQ(kelp::thread::current_::current_name(), kelp::Option<Str>(Str("main")));
  }
  // A foreign thread without a handle: None, and still no handle.
  pthread_t t;
  // Static because the start routine captures nothing. It is written by the foreign thread and
  // read only after pthread_join.
  static bool none_and_no_handle = false;
  pthread_create(
      &t, nullptr,
      [](void*) -> void* {
        // The order matters: the name is asked for first, and the slot is read afterwards. A slot
        // still 0 then shows that the question itself created no handle.
        none_and_no_handle = kelp::thread::current_::current_name().is_none() &&
                             kelp::thread::current_::detail::current_slot_for_testing() == 0;
        return nullptr;
      },
      nullptr);
  pthread_join(t, nullptr);
  EXPECT_TRUE(none_and_no_handle);
}

TEST(Names, KernelSeesTheFirst15BytesAndTheHandleKeepsAll) {
  // The kernel keeps 15 bytes and a NUL. "worker-0123456789ab" is cut after its 15th byte, while
  // "exactly15bytes!" just fits.
  struct Case {
    const char* name;
    const char* kernel;
  };
  const Case cases[] = {
      {"worker-0123456789ab", "worker-01234567"},  // 19 bytes
      {"short", "short"},
      {"", ""},
      {"exactly15bytes!", "exactly15bytes!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = kelp::thread::Builder().name(str_of(c.name)).spawn([] {
      const Thread t = kelp::thread::current();
      std::string comm;
      char path[64];
      // Reads the name back through the thread's own entry in /proc, and so independently of the
      // library.
      snprintf(path, sizeof path, "/proc/self/task/%ld/comm", static_cast<long>(gettid()));
      if (FILE* f = fopen(path, "r")) {
        char buf[32] = {};
        if (fgets(buf, sizeof buf, f) != nullptr) comm = buf;
        fclose(f);
      }
      // The kernel ends the entry with a newline, which is not part of the name; for the empty
      // name it is all there is.
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      return std::make_pair(std::string(t.name().unwrap().data(), t.name().unwrap().len()), comm);
    });
    auto r = std::move(h).unwrap();
    // The name is checked from outside through the join handle here, and from inside the thread
    // through `got.first` below.
    EXPECT_EQ(r.thread().name().unwrap(), str_of(c.name));
    auto got = std::move(r).join().unwrap();
    EXPECT_EQ(got.first, c.name);
    EXPECT_EQ(got.second, c.kernel);
  }
}

TEST(Names, InteriorNulPanicsBeforeAnyThreadIsCreated) {
  // Short names are searched byte by byte, long ones with memchr.
  bool ran = false;
  auto spawn = [&ran] {
    (void)kelp::thread::Builder().name(Str::from_utf8_unchecked("a\0b", 3)).spawn([&ran] { ran = true; });
  };
  // NulError gives the position of the NUL and then all the bytes: 97 is 'a', the NUL sits at
  // index 1, and 98 is 'b'.
  KELP_EXPECT_PANIC(spawn(), "thread name may not contain interior null bytes: NulError(1, [97, 0, 98])");
  EXPECT_FALSE(ran);
  // The long case: 17 letters followed by a NUL at index 17. The length 18 is passed explicitly,
  // because a length taken by strlen would leave the NUL out.
  KELP_EXPECT_PANIC((void)kelp::thread::Thread::new_(
                        ThreadId::new_(), kelp::Option<Str>(Str::from_utf8_unchecked("abcdefghijklmnopq\0", 18))),
                    "thread name may not contain interior null bytes: NulError(17, [97, 98, 99, 100, 101, 102, 103, "
                    "104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 0])");
}

TEST(Park, UnparkBeforeParkIsKeptButDoesNotAccumulate) {
  const Thread me = kelp::thread::current();
  me.unpark();
  me.unpark();
  kelp::thread::park();  // returns at once: notified
  // The second unpark was not kept: a zero park_timeout returns after at
  // most one short wait, leaving the parker empty.
  kelp::thread::park_timeout(Duration::ZERO);
  kelp::thread::park_timeout(Duration::from_millis(1));
  me.unpark();
  kelp::thread::park_timeout(Duration::ZERO);  // notified: returns at once
}

TEST(Park, UnparkFromAnotherThreadWakesAndPublishesWrites) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> done{false};
    // A plain int, handed over by the release store to `done` and the acquire load that reads it.
    // The thread must write it before that store.
    int payload = 0;
    const Thread me = kelp::thread::current();
    auto h = kelp::thread::spawn([&] {
      payload = round + 1;
      done.store(true, std::memory_order_release);
      // Comes after the store, so that a woken waiter finds `done` set and does not park again for
      // good.
      me.unpark();
    });
    // A notification left over from earlier work may end one park early.
    while (!done.load(std::memory_order_acquire)) kelp::thread::park();
    EXPECT_EQ(payload, round + 1);
    std::move(h).join().unwrap();
  }
}

// ---- thread-local destructors ------------------------------------------------

std::vector<int>* g_order;

// The pointer is not an address but a small number used as a label; the destructor adds it to the
// list.
void record(void* p) { g_order->push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(p))); }
void record_and_register(void* p) {
  record(p);
  // A destructor that touches another thread-local: registering it now
  // still gets it run.
  kelp::sys::thread_local_::destructors::linux_like::register_(reinterpret_cast<void*>(99), &record);
}

// Runs the same registrations on a new thread with either implementation. Labels 1, 2 and 3 run as
// 3, 2, 1, and the destructor of 1 registers 99, which still runs, last. `g_order` must be set
// before the thread starts, and `order` is read only after the join.
void destructor_order_case(bool fallback) {
  std::vector<int> order;
  g_order = &order;
  auto h = kelp::thread::spawn([fallback] {
    // Set before the first registration, so that all three go to the chosen list.
    kelp::sys::thread_local_::testing::force_fallback_list(fallback);
    using kelp::sys::thread_local_::destructors::linux_like::register_;
    register_(reinterpret_cast<void*>(1), &record_and_register);
    register_(reinterpret_cast<void*>(2), &record);
    register_(reinterpret_cast<void*>(3), &record);
  });
  std::move(h).join().unwrap();
  // Switched back so that later tests do not inherit the forced fallback.
  kelp::sys::thread_local_::testing::force_fallback_list(false);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1, 99}));
}

TEST(ThreadLocalDestructors, FallbackListRunsLastRegisteredFirstAndLateOnes) { destructor_order_case(true); }
// The same expected order with the C library's registration, so the two implementations have to
// agree.
TEST(ThreadLocalDestructors, CLibraryRunsLastRegisteredFirstAndLateOnes) { destructor_order_case(false); }

// A pthread key created after the library's runs its destructor after the
// library has torn down the current handle.
pthread_key_t g_late_key;
// Globals, because a pthread key destructor receives only the key's value and has no other way to
// report back.
std::atomic<std::uint64_t> g_late_id{0};
std::atomic<std::uintptr_t> g_late_slot{0};
void late_dtor(void*) {
  // The slot is read first, so that it shows the state teardown left and not an effect of the call
  // after it.
  g_late_slot = kelp::thread::current_::detail::current_slot_for_testing();
  g_late_id = kelp::thread::current_::current_or_unnamed().id().as_u64();
}
// Used by the death test below: asking for the full handle this late must panic, whereas
// current_or_unnamed() still answers.
void late_dtor_current(void*) { (void)kelp::thread::current(); }

TEST(ThreadLocalDestructors, AfterTeardownCurrentOrUnnamedKeepsTheId) {
  (void)kelp::thread::current();  // the library's key exists
  ASSERT_EQ(pthread_key_create(&g_late_key, &late_dtor), 0);
  std::uint64_t id = 0;
  auto h = kelp::thread::spawn([&id] {
    id = kelp::thread::current().id().as_u64();
    // A key's destructor runs only for a non-null value; the 1 has no other meaning.
    pthread_setspecific(g_late_key, reinterpret_cast<void*>(1));
  });
  std::move(h).join().unwrap();
  // Deleted only after the join, since the thread's exit still needs the key to find its
  // destructor.
  pthread_key_delete(g_late_key);
  EXPECT_EQ(g_late_slot.load(), kelp::thread::current_::detail::DESTROYED);
  // The id has to outlive the handle: what the late destructor sees is the id that the thread had
  // while it was running.
  EXPECT_EQ(g_late_id.load(), id);
}

TEST(ThreadLocalDestructorsDeath, CurrentAfterTeardownPanics) {
  // The key is created inside the statement, so it exists only in the child process that is
  // expected to die.
  EXPECT_DEATH(
      {
        (void)kelp::thread::current();
        pthread_key_t k;
        pthread_key_create(&k, &late_dtor_current);
        auto h = kelp::thread::spawn([k] {
          (void)kelp::thread::current();
          // Non-null again, so that late_dtor_current runs when the thread exits.
          pthread_setspecific(k, reinterpret_cast<void*>(1));
        });
        std::move(h).join().unwrap();
      },
      "use of std::thread::current\\(\\) is not possible after the thread's local data has been destroyed");
}

TEST(AccessError, TextsAndPanic) {
  const kelp::thread::local::AccessError e;
  EXPECT_EQ(s(kelp::format("{}", e)), "already destroyed");
  EXPECT_EQ(s(kelp::format("{:?}", e)), "AccessError");
  KELP_EXPECT_PANIC(kelp::thread::local::panic_access_error(),
                    "cannot access a Thread Local Storage value during or after destruction: AccessError");
}

}  // namespace
