// The LSDA reader of the personality routine on hand-built tables: call
// sites before, in, between and after entries, the action kinds, the
// pointer encodings and their errors, and the answer of each phase.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <kelp/panic_unwind/eh.hpp>

namespace {

using kelp::panic_unwind::eh::EHAction;
using kelp::panic_unwind::eh::EHContext;
using kelp::panic_unwind::eh::find_eh_action;
using kelp::panic_unwind::eh::personality_result;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t FUNC = 0x1000;

void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Header without landing-pad base or type table, uleb128 call sites.
Bytes standard_lsda() {
  Bytes cs = {0x10, 0x10, 0x40, 0x00,   // [0x10, 0x20): cleanup at +0x40
              0x30, 0x10, 0x50, 0x01,   // [0x30, 0x40): action 1
              0x60, 0x10, 0x00, 0x00,   // [0x60, 0x70): no landing pad
              0x70, 0x08, 0x58, 0x03};  // [0x70, 0x78): action 3
  Bytes b = {0xff, 0xff, 0x01, static_cast<std::uint8_t>(cs.size())};
  b.insert(b.end(), cs.begin(), cs.end());
  b.insert(b.end(), {0x01, 0x00, 0x7f, 0x00});  // action 1: filter 1 (catch); action 3: filter -1
  return b;
}

struct Expect {
  std::uint64_t ip;
  EHAction::Kind kind;
  std::uint64_t lpad;
};

TEST(Personality, CallSiteTable) {
  const Bytes lsda = standard_lsda();
  const Expect cases[] = {
      {FUNC + 0x05, EHAction::Terminate, 0},     {FUNC + 0x10, EHAction::Cleanup, FUNC + 0x40},
      {FUNC + 0x1f, EHAction::Cleanup, FUNC + 0x40}, {FUNC + 0x25, EHAction::Terminate, 0},
      {FUNC + 0x35, EHAction::Catch, FUNC + 0x50},   {FUNC + 0x65, EHAction::None, 0},
      {FUNC + 0x74, EHAction::Filter, FUNC + 0x58},  {FUNC + 0x90, EHAction::Terminate, 0},
  };
  for (const Expect& c : cases) {
    EHAction a;
    ASSERT_TRUE(find_eh_action(lsda.data(), EHContext{c.ip, FUNC, 0, 0}, a)) << std::hex << c.ip;
    EXPECT_EQ(a.kind, c.kind) << std::hex << c.ip;
    if (c.kind != EHAction::None && c.kind != EHAction::Terminate) {
      EXPECT_EQ(a.landing_pad, c.lpad);
    }
  }
  EHAction a;
  ASSERT_TRUE(find_eh_action(nullptr, EHContext{FUNC, FUNC, 0, 0}, a));
  EXPECT_EQ(a.kind, EHAction::None);
}

// One call site [0x10, 0x20) with landing pad 0x38 and action 0, its
// fields in `format` (2, 4 or 8 bytes, or LEB128), after a header of
// landing-pad base `lp` (encoding then bytes) and a type table.
Bytes encoded_lsda(std::uint8_t format, Bytes lp, bool ttype) {
  Bytes cs;
  for (std::uint64_t v : {0x10, 0x10, 0x38}) {
    switch (format & 0x0f) {
      case 0x01: case 0x09: cs.push_back(static_cast<std::uint8_t>(v)); break;
      case 0x02: case 0x0a: put(cs, v, 2); break;
      case 0x03: case 0x0b: put(cs, v, 4); break;
      default: put(cs, v, 8); break;
    }
  }
  cs.push_back(0x00);
  Bytes b = lp;
  if (ttype) b.insert(b.end(), {0x9b, 0x85, 0x01});  // type table offset 133 (skipped)
  else b.push_back(0xff);
  b.push_back(format);
  b.push_back(static_cast<std::uint8_t>(cs.size()));
  b.insert(b.end(), cs.begin(), cs.end());
  return b;
}

TEST(Personality, CallSiteFormats) {
  for (std::uint8_t f : {0x00, 0x01, 0x02, 0x03, 0x04, 0x09, 0x0a, 0x0b, 0x0c}) {
    const Bytes lsda = encoded_lsda(f, {0xff}, f % 2 == 0);
    EHAction a;
    ASSERT_TRUE(find_eh_action(lsda.data(), EHContext{FUNC + 0x12, FUNC, 0, 0}, a)) << int(f);
    EXPECT_EQ(a.kind, EHAction::Cleanup) << int(f);
    EXPECT_EQ(a.landing_pad, FUNC + 0x38) << int(f);
  }
  for (std::uint8_t f : {0x05, 0x06, 0x07, 0x08, 0x0d, 0x0e, 0x0f, 0x13}) {
    const Bytes lsda = encoded_lsda(f, {0xff}, false);
    EHAction a;
    EXPECT_FALSE(find_eh_action(lsda.data(), EHContext{FUNC + 0x12, FUNC, 0, 0}, a)) << int(f);
  }
  // An empty table with an unusable encoding is no error: the address is
  // in no call site.
  const Bytes empty = {0xff, 0xff, 0x13, 0x00};
  EHAction a;
  ASSERT_TRUE(find_eh_action(empty.data(), EHContext{FUNC, FUNC, 0, 0}, a));
  EXPECT_EQ(a.kind, EHAction::Terminate);
}

TEST(Personality, LandingPadBaseEncodings) {
  struct Case {
    Bytes lp;
    EHContext ctx;
    bool ok;
    std::uint64_t lpad;
  };
  Bytes abs = {0x00};
  put(abs, 0x9000, 8);
  Bytes data4 = {0x33, 0x00, 0x01, 0x00, 0x00};  // datarel, udata4 0x100
  Bytes text2 = {0x22, 0x10, 0x00};              // textrel, udata2 0x10
  Bytes func = {0x41, 0x20};                     // funcrel, uleb128 0x20
  const std::vector<Case> cases = {
      {abs, {FUNC + 0x12, FUNC, 0, 0}, true, 0x9038},
      {data4, {FUNC + 0x12, FUNC, 0, 0x7000}, true, 0x7138},
      {text2, {FUNC + 0x12, FUNC, 0x5000, 0}, true, 0x5048},
      {func, {FUNC + 0x12, FUNC, 0, 0}, true, FUNC + 0x58},
      {func, {0x12, 0, 0, 0}, false, 0},          // funcrel without a function start
      {{0x01, 0x20}, {FUNC + 0x12, FUNC, 0, 0}, false, 0},  // a format without a base
      {{0x60, 0}, {FUNC + 0x12, FUNC, 0, 0}, false, 0},     // base 0x60 does not exist
      {{0x35, 0}, {FUNC + 0x12, FUNC, 0, 0x7000}, false, 0},  // format 5 does not exist
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Bytes lsda = encoded_lsda(0x01, cases[i].lp, false);
    EHAction a;
    EXPECT_EQ(find_eh_action(lsda.data(), cases[i].ctx, a), cases[i].ok) << i;
    if (cases[i].ok) {
      EXPECT_EQ(a.landing_pad, cases[i].lpad) << i;
    }
  }
  // pcrel, indirect: the base is the address of the encoded value, and the
  // result the address of the pointer to load (both in one static block, so
  // the offset fits 4 bytes).
  static struct {
    std::uint8_t lsda[64];
    std::uint64_t target;
  } block;
  block.target = 0x8000;
  const Bytes bytes = encoded_lsda(0x01, {0x9b, 0, 0, 0, 0}, false);
  ASSERT_LE(bytes.size(), sizeof block.lsda);
  std::memcpy(block.lsda, bytes.data(), bytes.size());
  const std::int32_t off32 = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(&block.target) -
                                                       reinterpret_cast<std::intptr_t>(block.lsda + 1));
  std::memcpy(block.lsda + 1, &off32, 4);
  EHAction a;
  ASSERT_TRUE(find_eh_action(block.lsda, EHContext{FUNC + 0x12, FUNC, 0, 0}, a));
  EXPECT_EQ(a.landing_pad, 0x8038u);
}

TEST(Personality, AnswerOfEachPhase) {
  struct Case {
    EHAction::Kind kind;
    _Unwind_Reason_Code search, cleanup, forced;
  };
  const Case cases[] = {
      {EHAction::None, _URC_CONTINUE_UNWIND, _URC_CONTINUE_UNWIND, _URC_CONTINUE_UNWIND},
      {EHAction::Cleanup, _URC_CONTINUE_UNWIND, _URC_INSTALL_CONTEXT, _URC_INSTALL_CONTEXT},
      {EHAction::Catch, _URC_HANDLER_FOUND, _URC_INSTALL_CONTEXT, _URC_INSTALL_CONTEXT},
      {EHAction::Filter, _URC_HANDLER_FOUND, _URC_INSTALL_CONTEXT, _URC_CONTINUE_UNWIND},
      {EHAction::Terminate, _URC_FATAL_PHASE1_ERROR, _URC_FATAL_PHASE2_ERROR, _URC_FATAL_PHASE2_ERROR},
  };
  for (const Case& c : cases) {
    const EHAction a{c.kind, 0x40};
    EXPECT_EQ(personality_result(a, true, _UA_SEARCH_PHASE), c.search) << int(c.kind);
    EXPECT_EQ(personality_result(a, true, _UA_CLEANUP_PHASE), c.cleanup) << int(c.kind);
    EXPECT_EQ(personality_result(a, true, _UA_CLEANUP_PHASE | _UA_FORCE_UNWIND), c.forced) << int(c.kind);
    EXPECT_EQ(personality_result(a, false, _UA_CLEANUP_PHASE), _URC_FATAL_PHASE1_ERROR);
  }
}

}  // namespace
