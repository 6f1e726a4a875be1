// The panic exception object on the platform unwinder (libgcc's Itanium
// two-phase unwinding), its raise and catch, the ends of one that another
// runtime handled, and the personality routine with its LSDA reader.
#include <unwind.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <kelp/alloc/global.hpp>
#include <kelp/panic_unwind/eh.hpp>
#include <kelp/panicking/panic_payload.hpp>
#include <kelp/sys/stderr_raw.hpp>

namespace kelp::panic_unwind::imp {

namespace {

// "TIV\0KELP" read as a little-endian 64-bit number.
constexpr std::uint64_t KELP_EXCEPTION_CLASS = std::uint64_t{'T'} | std::uint64_t{'I'} << 8 |
                                               std::uint64_t{'V'} << 16 | std::uint64_t{'K'} << 32 |
                                               std::uint64_t{'E'} << 40 | std::uint64_t{'L'} << 48 |
                                               std::uint64_t{'P'} << 56;

// Its address tells this copy's exceptions from another copy's.
constexpr std::uint8_t CANARY = 0;

// The unwinder's header, then ours. The header is 16-aligned as the
// unwinder declares it, which makes the record 64 bytes.
struct Exception {
  // The header has to stay the first field: the unwinder hands back a pointer to it, and
  // exception_cleanup and __kelp_panic_cleanup cast that pointer straight to the whole record.
  _Unwind_Exception header;
  const std::uint8_t* canary;
  panicking::RawPayload cause;
};
static_assert(offsetof(Exception, canary) == 32 && offsetof(Exception, cause) == 40);

// Size and alignment must match the __kelp_alloc call in new_panic_exception.
void free_exception(Exception* e) noexcept { __kelp_dealloc(e, sizeof(Exception), alignof(Exception)); }

// Drops the payload and frees the record (another runtime deleted it).
void exception_cleanup(_Unwind_Reason_Code, _Unwind_Exception* ue) {
  Exception* e = reinterpret_cast<Exception*>(ue);
  // Copied out first because the record is freed before the payload's drop runs. The drop in turn
  // precedes __kelp_drop_panic, which aborts and does not return.
  const panicking::RawPayload cause = e->cause;
  free_exception(e);
  if (cause.vtable != nullptr) cause.vtable->drop(cause.data);
  __kelp_drop_panic();
}

// write(2) of a whole message, the rest after a short write, again on EINTR.
[[noreturn]] void fatal(const char* text) noexcept {
  sys::RawStderr err;
  (void)err.write_str(Str::from_utf8_unchecked(text, std::strlen(text)));
  std::abort();
}

}  // namespace

// The class is compared first, so the canary is read only from an object that carries this class;
// a foreign object need not have any memory of ours behind its header.
bool is_own_exception(const void* exception) noexcept {
  const Exception* e = static_cast<const Exception*>(exception);
  return e->header.exception_class == KELP_EXCEPTION_CLASS && e->canary == &CANARY;
}

std::uint64_t exception_class() noexcept { return KELP_EXCEPTION_CLASS; }

}  // namespace kelp::panic_unwind::imp

using kelp::panic_unwind::imp::Exception;

// Moves the payload out of its source into a heap record and returns the record's header. The
// record is later freed by __kelp_panic_cleanup when caught, or by exception_cleanup when another
// runtime deletes it.
_Unwind_Exception* kelp::panicking::new_panic_exception(PanicPayload* payload) {
  panic::Payload box = payload->take_box();
  void* mem = __kelp_alloc(sizeof(Exception), alignof(Exception));
  // The inner scope destroys the box before the error handler is called.
  if (mem == nullptr) {
    { panic::Payload dropped(std::move(box)); }
    alloc::handle_alloc_error({sizeof(Exception), alignof(Exception)});
  }
  Exception* e = static_cast<Exception*>(mem);
  // Clears the header's private fields, which belong to the unwinder, before the ones set below.
  std::memset(e, 0, sizeof(Exception));
  e->header.exception_class = panic_unwind::imp::KELP_EXCEPTION_CLASS;
  e->header.exception_cleanup = &panic_unwind::imp::exception_cleanup;
  e->canary = &panic_unwind::imp::CANARY;
  // into_raw returns the data pointer and stores the vtable through its argument; from here the
  // record owns the payload.
  e->cause.data = std::move(box).into_raw(&e->cause.vtable);
  return &e->header;
}

// _Unwind_RaiseException returns only when the raise fails, for instance when the search phase
// finds no handler, so a returned value is always an error code.
extern "C" std::uint32_t __kelp_start_panic(kelp::panicking::PanicPayload* payload) {
  // Nothing with a destructor is alive across the raise: a landing pad here
  // would stop the cleanup phase once more for nothing.
  return static_cast<std::uint32_t>(_Unwind_RaiseException(kelp::panicking::new_panic_exception(payload)));
}

// Takes ownership of a caught exception: frees the record and passes the payload to the caller.
// Both mismatch branches end in __kelp_foreign_exception, which aborts, so the code below them
// sees only this copy's records.
extern "C" kelp::panicking::RawPayload __kelp_panic_cleanup(void* exception) {
  Exception* e = static_cast<Exception*>(exception);
  if (e->header.exception_class != kelp::panic_unwind::imp::KELP_EXCEPTION_CLASS) {
    _Unwind_DeleteException(&e->header);
    __kelp_foreign_exception();
  }
  if (e->canary != &kelp::panic_unwind::imp::CANARY) __kelp_foreign_exception();
  const kelp::panicking::RawPayload cause = e->cause;
  kelp::panic_unwind::imp::free_exception(e);
  return cause;
}

extern "C" void __kelp_drop_panic() noexcept {
  kelp::panic_unwind::imp::fatal("fatal runtime error: Kelp panics must be rethrown, aborting\n");
}

extern "C" void __kelp_foreign_exception() noexcept {
  kelp::panic_unwind::imp::fatal("fatal runtime error: Kelp cannot catch foreign exceptions, aborting\n");
}

// ---- the personality routine ---------------------------------------------------

namespace kelp::panic_unwind::eh {

namespace {

// Compared as a whole byte, unlike the others, which combine: 0x9b is indirect (0x80), pcrel
// (0x10) and sdata4 (0x0b).
constexpr std::uint8_t DW_EH_PE_omit = 0xff;
constexpr std::uint8_t DW_EH_PE_absptr = 0x00;
constexpr std::uint8_t DW_EH_PE_uleb128 = 0x01;
constexpr std::uint8_t DW_EH_PE_udata2 = 0x02;
constexpr std::uint8_t DW_EH_PE_udata4 = 0x03;
constexpr std::uint8_t DW_EH_PE_udata8 = 0x04;
constexpr std::uint8_t DW_EH_PE_sleb128 = 0x09;
constexpr std::uint8_t DW_EH_PE_sdata2 = 0x0a;
constexpr std::uint8_t DW_EH_PE_sdata4 = 0x0b;
constexpr std::uint8_t DW_EH_PE_sdata8 = 0x0c;
constexpr std::uint8_t DW_EH_PE_pcrel = 0x10;
constexpr std::uint8_t DW_EH_PE_textrel = 0x20;
constexpr std::uint8_t DW_EH_PE_datarel = 0x30;
constexpr std::uint8_t DW_EH_PE_funcrel = 0x40;
constexpr std::uint8_t DW_EH_PE_aligned = 0x50;
constexpr std::uint8_t DW_EH_PE_indirect = 0x80;

// Goes through memcpy because table fields can sit at any address, and leaves p just past the
// value.
template <class T>
T read_raw(const std::uint8_t*& p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof(T));
  p += sizeof(T);
  return v;
}

// Seven bits per byte, lowest group first, with the top bit meaning more follow: 0x90 0x03 gives
// 0x10 + (3 << 7) = 400. Bits past 64 are dropped but their bytes are still consumed, so p ends
// after the number.
KELP_ALWAYS_INLINE std::uint64_t read_uleb128(const std::uint8_t*& p) noexcept {
  std::uint64_t result = 0;
  unsigned shift = 0;
  std::uint8_t byte;
  do {
    byte = *p++;
    if (shift < 64) result |= std::uint64_t{byte & 0x7fu} << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  return result;
}

std::int64_t read_sleb128(const std::uint8_t*& p) noexcept {
  std::uint64_t result = 0;
  unsigned shift = 0;
  std::uint8_t byte;
  do {
    byte = *p++;
    if (shift < 64) result |= std::uint64_t{byte & 0x7fu} << shift;
    shift += 7;
  } while ((byte & 0x80) != 0);
  // Bit 6 of the last byte is the sign. The single byte 0x7e leaves shift at 7, and filling the
  // bits above turns 126 into -2. At shift 64 or more there is nothing left to fill.
  if (shift < 64 && (byte & 0x40) != 0) result |= ~std::uint64_t{0} << shift;
  return static_cast<std::int64_t>(result);
}

// A value of the format in the low four bits; false for an unknown format.
bool read_encoded_offset(const std::uint8_t*& p, std::uint8_t format, std::uint64_t& out) noexcept {
  switch (format) {
    case DW_EH_PE_absptr:
    case DW_EH_PE_udata8:
    case DW_EH_PE_sdata8: out = read_raw<std::uint64_t>(p); return true;
    case DW_EH_PE_uleb128: out = read_uleb128(p); return true;
    case DW_EH_PE_udata2: out = read_raw<std::uint16_t>(p); return true;
    case DW_EH_PE_udata4: out = read_raw<std::uint32_t>(p); return true;
    case DW_EH_PE_sleb128: out = static_cast<std::uint64_t>(read_sleb128(p)); return true;
    // Signed formats are widened with their sign, so that adding the result to a base modulo 2^64
    // can move backwards.
    case DW_EH_PE_sdata2: out = static_cast<std::uint64_t>(std::int64_t{read_raw<std::int16_t>(p)}); return true;
    case DW_EH_PE_sdata4: out = static_cast<std::uint64_t>(std::int64_t{read_raw<std::int32_t>(p)}); return true;
    default: return false;
  }
}

// An encoded pointer (base in bits 4..6, format in bits 0..3, indirection
// in bit 7); false when the encoding is unsupported or needs a missing base.
bool read_encoded_pointer(const std::uint8_t*& p, const EHContext& ctx, std::uint8_t encoding,
                          std::uint64_t& out) noexcept {
  if (encoding == DW_EH_PE_omit) return false;
  std::uint64_t base = 0;
  switch (encoding & 0x70) {
    case DW_EH_PE_absptr: break;
    // The base is the address of the encoded value itself, so it is taken before the read advances
    // p.
    case DW_EH_PE_pcrel: base = reinterpret_cast<std::uintptr_t>(p); break;
    case DW_EH_PE_textrel: base = ctx.text_start; break;
    case DW_EH_PE_datarel: base = ctx.data_start; break;
    case DW_EH_PE_funcrel:
      if (ctx.func_start == 0) return false;
      base = ctx.func_start;
      break;
    // Rounds p up to a multiple of 8, so an address ending in 0x01 moves to 0x08. The base stays
    // 0, and the value is then read as an absolute pointer.
    case DW_EH_PE_aligned: {
      const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
      p = reinterpret_cast<const std::uint8_t*>((a + 7) & ~std::uintptr_t{7});
      break;
    }
    default: return false;
  }
  std::uint64_t result;
  // Without a base only a full 8-byte absolute pointer is accepted. A text or data base that is 0
  // in the context lands here too.
  if (base == 0) {
    if ((encoding & 0x0f) != 0) return false;
    result = read_raw<std::uint64_t>(p);
  } else {
    std::uint64_t off;
    if (!read_encoded_offset(p, encoding & 0x0f, off)) return false;
    result = base + off;
  }
  // The computed address holds the real pointer, which is loaded from there.
  if ((encoding & DW_EH_PE_indirect) != 0) std::memcpy(&result, reinterpret_cast<const void*>(result), 8);
  out = result;
  return true;
}

}  // namespace

// Steps through the LSDA header, then scans the call-site records for the one covering ctx.ip. The
// early returns for a null LSDA or a zero landing pad rely on action being set to None first.
bool find_eh_action(const std::uint8_t* lsda, const EHContext& ctx, EHAction& action) noexcept {
  action = EHAction{EHAction::None, 0};
  if (lsda == nullptr) return true;
  const std::uint8_t* p = lsda;
  const std::uint64_t func_start = ctx.func_start;
  // Landing pads count from the function start unless the header encodes another base.
  std::uint64_t lpad_base = func_start;
  const std::uint8_t start_encoding = *p++;
  if (start_encoding != DW_EH_PE_omit && !read_encoded_pointer(p, ctx, start_encoding, lpad_base)) return false;
  const std::uint8_t ttype_encoding = *p++;
  // The type table offset is read only to step over it: types are not matched here, and any
  // positive filter counts as Catch.
  if (ttype_encoding != DW_EH_PE_omit) (void)read_uleb128(p);
  const std::uint8_t call_site_encoding = *p++;
  const std::uint64_t table_length = read_uleb128(p);
  // The action table begins where the call-site table ends, so this pointer also bounds the loop.
  const std::uint8_t* const action_table = p + table_length;
  const std::uint64_t ip = ctx.ip;
  while (p < action_table) {
    // Call-site fields are plain offsets, so an encoding with base or indirection bits is refused.
    if (call_site_encoding > 0x0f) return false;
    std::uint64_t cs_start, cs_len, cs_lpad;
    if (call_site_encoding == DW_EH_PE_uleb128) {
      // What GCC, Clang and the catch point emit: read in line.
      cs_start = read_uleb128(p);
      cs_len = read_uleb128(p);
      cs_lpad = read_uleb128(p);
    } else if (!read_encoded_offset(p, call_site_encoding, cs_start) ||
               !read_encoded_offset(p, call_site_encoding, cs_len) ||
               !read_encoded_offset(p, call_site_encoding, cs_lpad)) {
      return false;
    }
    const std::uint64_t cs_action_entry = read_uleb128(p);
    // Records are sorted by start, so an address below this one lies in a gap and no later record
    // can cover it; the result is Terminate.
    if (ip < func_start + cs_start) break;
    // The range is half-open: with a function at 0x1000, start 0x20 and length 0x10 cover 0x1020
    // to 0x102f.
    if (ip < func_start + cs_start + cs_len) {
      if (cs_lpad == 0) return true;  // None
      const std::uint64_t lpad = lpad_base + cs_lpad;
      if (cs_action_entry == 0) {
        action = EHAction{EHAction::Cleanup, lpad};
        return true;
      }
      // The entry is a byte offset plus one, since 0 means no action: 1 names the table's first
      // byte. Only the first record's filter is read, and the chain is not followed.
      const std::uint8_t* record = action_table + cs_action_entry - 1;
      const std::int64_t filter = read_sleb128(record);
      action = EHAction{filter == 0 ? EHAction::Cleanup : filter > 0 ? EHAction::Catch : EHAction::Filter, lpad};
      return true;
    }
  }
  action = EHAction{EHAction::Terminate, 0};
  return true;
}

// The search phase stops only at frames that will handle the exception and passes over cleanups;
// the second phase enters the landing pads of both.
_Unwind_Reason_Code personality_result(const EHAction& action, bool found, int actions) noexcept {
  if (!found) return _URC_FATAL_PHASE1_ERROR;
  if ((actions & _UA_SEARCH_PHASE) != 0) {
    switch (action.kind) {
      case EHAction::None:
      case EHAction::Cleanup: return _URC_CONTINUE_UNWIND;
      case EHAction::Catch:
      case EHAction::Filter: return _URC_HANDLER_FOUND;
      case EHAction::Terminate: return _URC_FATAL_PHASE1_ERROR;
    }
  } else {
    switch (action.kind) {
      case EHAction::None: return _URC_CONTINUE_UNWIND;
      case EHAction::Filter:
        // A forced unwind has no handler to find, so it passes a filter by, while cleanup and
        // catch pads are still entered.
        if ((actions & _UA_FORCE_UNWIND) != 0) return _URC_CONTINUE_UNWIND;
        return _URC_INSTALL_CONTEXT;
      case EHAction::Cleanup:
      case EHAction::Catch: return _URC_INSTALL_CONTEXT;
      case EHAction::Terminate: return _URC_FATAL_PHASE2_ERROR;
    }
  }
  return _URC_FATAL_PHASE1_ERROR;
}

}  // namespace kelp::panic_unwind::eh

extern "C" _Unwind_Reason_Code kelp_eh_personality(int version, _Unwind_Action actions, std::uint64_t,
                                                   _Unwind_Exception* exception, _Unwind_Context* context) {
  using namespace kelp::panic_unwind::eh;
  if (version != 1) return _URC_FATAL_PHASE1_ERROR;
  const auto* lsda = static_cast<const std::uint8_t*>(_Unwind_GetLanguageSpecificData(context));
  int ip_before = 0;
  std::uint64_t ip = _Unwind_GetIPInfo(context, &ip_before);
  // The address is normally the one after the call. For a call ending at 0x1030 in a record
  // covering 0x1020 to 0x102f, subtracting 1 keeps it in that record. A nonzero ip_before means it
  // already names the instruction itself.
  if (ip_before == 0) ip -= 1;
  // The text and data bases serve only a landing-pad base encoded relative
  // to them; an LSDA without one (the usual case) needs neither.
  const bool lpstart = lsda != nullptr && *lsda != DW_EH_PE_omit;
  EHContext ctx{ip, _Unwind_GetRegionStart(context), lpstart ? _Unwind_GetTextRelBase(context) : 0,
                lpstart ? _Unwind_GetDataRelBase(context) : 0};
  EHAction action;
  const bool found = find_eh_action(lsda, ctx, action);
  const _Unwind_Reason_Code r = personality_result(action, found, static_cast<int>(actions));
  // Only the second phase gives this result. The landing pad starts with the exception pointer in
  // the first data register and 0 as selector in the second.
  if (r == _URC_INSTALL_CONTEXT) {
    _Unwind_SetGR(context, __builtin_eh_return_data_regno(0), reinterpret_cast<_Unwind_Word>(exception));
    _Unwind_SetGR(context, __builtin_eh_return_data_regno(1), 0);
    _Unwind_SetIP(context, action.landing_pad);
  }
  return r;
}
