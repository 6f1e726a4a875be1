// The compile-time template builder: brace notation in, template bytes and
// the plan of the argument array out. Nothing of it runs at run time.
//
// Entries: one for each distinct (argument, rendering kind) pair in order of
// first use (within a placeholder: the value, then its width count, then its
// precision count), and one count entry for each argument used as a width
// or precision. Indices in the template bytes name entries; a placeholder
// carries an explicit index whenever its entry is not the one after the
// previous placeholder's.
//
// Errors are reported by calling one of the functions below, which are not
// constexpr: the compiler then names the function, and its name is the
// message.
#pragma once
#include <kelp/detail/prologue.hpp>

#include <cstddef>
#include <cstdint>

#include <kelp/fmt/detail/template_bytes.hpp>
#include <kelp/fmt/options.hpp>
#include <kelp/fmt/traits.hpp>
#include <kelp/str/str.hpp>
#include <kelp/str/utf8_decode.hpp>
#include <kelp/str/utf8_rules.hpp>

namespace kelp::fmt::detail {

KELP_API void format_string_has_an_unmatched_closing_brace();
KELP_API void format_string_has_an_unterminated_placeholder();
KELP_API void format_string_has_an_invalid_format_spec();
KELP_API void format_string_has_an_unknown_rendering_kind();
KELP_API void format_string_names_an_argument_by_name_use_a_position();
KELP_API void format_string_uses_more_arguments_than_given();
KELP_API void format_string_leaves_an_argument_unused();
KELP_API void format_argument_type_does_not_support_this_rendering_kind();
KELP_API void format_width_or_precision_argument_must_be_an_integer();
KELP_API void format_width_or_precision_is_above_65535();
KELP_API void format_argument_index_is_above_65535();
KELP_API void format_string_is_not_valid_utf8();
KELP_API void format_string_too_long_for_the_inline_form_use_the_f_literal();
KELP_API void format_string_too_long_for_FormatString_use_the_f_literal();

// What the builder knows of one argument's type.
struct ArgInfo {
  std::uint16_t kinds = 0;  // bit k: supports Kind k
  bool integer = false;
};

struct EntryPlan {
  std::uint16_t arg = 0;
  Kind kind = Kind::Display;
  bool is_count = false;
};

// Output of the builder, with room for `Cap` template bytes and `MaxEntries`
// entries.
template <std::size_t Cap, std::size_t MaxEntries>
struct Compiled {
  std::uint8_t bytes[Cap] = {};
  std::size_t len = 0;
  EntryPlan entries[MaxEntries ? MaxEntries : 1] = {};
  std::size_t entry_count = 0;
  // A message without placeholders is plain text: either the source
  // literal itself or, when it had escaped braces, the text in `bytes`.
  bool plain = false;
  bool plain_in_bytes = false;
  const char* plain_text = nullptr;
  std::size_t plain_len = 0;
  // Literal bytes and whether a placeholder comes first (capacity estimate).
  std::size_t literal_len = 0;
  bool starts_with_placeholder = false;
  // The whole template is one "{}" of the first argument.
  bool single_default = false;
  std::size_t max_arg = 0;  // 1 + highest argument index used
};

constexpr std::size_t inline_bound(std::size_t source_len) { return 3 * source_len + 2; }

struct Spec {
  std::uint32_t flags = flags::DEFAULT;
  bool has_width = false, width_is_arg = false;
  bool has_precision = false, precision_is_arg = false;
  std::uint32_t width = 0, precision = 0;  // a value, or an argument index
  Kind kind = Kind::Display;
};

// Every argument is named by some entry (as a value or a count). Indices
// run up to 65535, so the entries are searched rather than a bit set kept.
template <class Out>
constexpr void check_each_argument_used(const Out& c, std::size_t nargs) {
  if (c.max_arg < nargs) format_string_leaves_an_argument_unused();
  for (std::size_t a = 0; a < nargs; ++a) {
    bool used = false;
    for (std::size_t e = 0; e < c.entry_count && !used; ++e) used = c.entries[e].arg == a;
    if (!used) format_string_leaves_an_argument_unused();
  }
}

template <class Out>
class Builder {
 public:
  constexpr Builder(const char* src, std::size_t n, Out& out, const ArgInfo* infos, std::size_t nargs)
      : s_(src), n_(n), out_(out), infos_(infos), nargs_(nargs) {}

  constexpr void run() {
    if (!is_valid_utf8_text()) format_string_is_not_valid_utf8();
    bool any_placeholder = false;
    bool escaped = false;
    while (i_ < n_) {
      Run run = scan_literal(i_);
      escaped |= run.escaped;
      if (run.end == n_ && !any_placeholder) {
        plain(run);
        return;
      }
      if (run.len == 0 && !any_placeholder) out_.starts_with_placeholder = true;
      emit_literal(run);
      i_ = run.end;
      if (i_ == n_) break;
      any_placeholder = true;
      ++i_;  // '{'
      placeholder();
    }
    if (!any_placeholder) {
      plain(Run{0, 0, false});
      return;
    }
    emit(TEMPLATE_END);
    out_.single_default = out_.len == 2 && out_.bytes[0] == PLACEHOLDER && out_.entry_count == 1 &&
                          !out_.entries[0].is_count && out_.entries[0].arg == 0;
    if (infos_ != nullptr) check_each_argument_used(out_, nargs_);
  }

 private:
  // A run of literal text in the source: [begin, end), `len` bytes once the
  // doubled braces are undone.
  struct Run {
    std::size_t begin, end, len;
    bool escaped;
    constexpr Run(std::size_t b, std::size_t e, bool esc) : begin(b), end(e), len(0), escaped(esc) {}
  };

  constexpr Run scan_literal(std::size_t from) const {
    Run r(from, from, false);
    std::size_t k = from;
    while (k < n_) {
      char c = s_[k];
      if (c == '{' || c == '}') {
        bool doubled = k + 1 < n_ && s_[k + 1] == c;
        if (!doubled) {
          if (c == '}') format_string_has_an_unmatched_closing_brace();
          break;
        }
        r.escaped = true;
        k += 2;
      } else {
        ++k;
      }
      ++r.len;
    }
    r.end = k;
    return r;
  }

  // Reads the unescaped text of a run one byte at a time.
  struct Cursor {
    const char* s;
    std::size_t pos;
    constexpr char next() {
      char c = s[pos];
      pos += (c == '{' || c == '}') ? 2 : 1;
      return c;
    }
    constexpr char peek() const { return s[pos]; }
  };

  constexpr void plain(const Run& run) {
    out_.plain = true;
    out_.plain_len = run.len;
    out_.literal_len = run.len;
    if (!run.escaped) {
      out_.plain_text = s_ + run.begin;
      return;
    }
    out_.plain_text = nullptr;
    out_.plain_in_bytes = true;
    Cursor cur{s_, run.begin};
    for (std::size_t k = 0; k < run.len; ++k) emit(static_cast<std::uint8_t>(cur.next()));
  }

  // Literal items: up to 127 bytes in the short form, longer ones in the
  // u16-length form, split on character boundaries past 65535 bytes.
  constexpr void emit_literal(const Run& run) {
    out_.literal_len += run.len;
    Cursor cur{s_, run.begin};
    std::size_t rest = run.len;
    while (rest > 0) {
      if (rest <= LITERAL_SHORT_MAX) {
        emit(static_cast<std::uint8_t>(rest));
        for (; rest > 0; --rest) emit(static_cast<std::uint8_t>(cur.next()));
        return;
      }
      std::size_t take = rest;
      if (take > LITERAL_LONG_MAX) {
        Cursor probe = cur;
        std::size_t boundary = 0;
        for (std::size_t k = 0; k <= LITERAL_LONG_MAX; ++k) {
          if (!str::detail::utf8_is_continuation(static_cast<std::uint8_t>(probe.peek()))) boundary = k;
          probe.next();
        }
        take = boundary;
      }
      emit(LITERAL_LONG);
      emit_u16(static_cast<std::uint32_t>(take));
      for (std::size_t k = 0; k < take; ++k) emit(static_cast<std::uint8_t>(cur.next()));
      rest -= take;
    }
  }

  constexpr bool is_valid_utf8_text() const { return str::detail::is_valid_utf8(s_, n_); }

  constexpr void emit(std::uint8_t b) {
    if (out_.len >= sizeof(out_.bytes)) format_string_too_long_for_the_inline_form_use_the_f_literal();
    out_.bytes[out_.len++] = b;
  }
  constexpr void emit_u16(std::uint32_t v) {
    emit(static_cast<std::uint8_t>(v & 0xFF));
    emit(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  constexpr void emit_u32(std::uint32_t v) {
    emit_u16(v & 0xFFFF);
    emit_u16(v >> 16);
  }

  constexpr bool at(char c) const { return i_ < n_ && s_[i_] == c; }
  constexpr static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  constexpr static bool is_ident_start(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }

  constexpr std::uint32_t parse_integer() {
    std::uint64_t v = 0;
    while (i_ < n_ && is_digit(s_[i_])) {
      v = v * 10 + static_cast<std::uint64_t>(s_[i_] - '0');
      if (v > 0xFFFF'FFFF) v = 0xFFFF'FFFF;
      ++i_;
    }
    return static_cast<std::uint32_t>(v);
  }

  // `n$` after a width or precision: the count comes from argument n.
  constexpr bool try_argument_count(std::uint32_t& arg) {
    std::size_t save = i_;
    if (i_ < n_ && is_digit(s_[i_])) {
      std::uint32_t v = parse_integer();
      if (at('$')) {
        ++i_;
        arg = v;
        return true;
      }
    } else if (i_ < n_ && is_ident_start(s_[i_])) {
      std::size_t k = i_;
      while (k < n_ && (is_ident_start(s_[k]) || is_digit(s_[k]))) ++k;
      if (k < n_ && s_[k] == '$') format_string_names_an_argument_by_name_use_a_position();
    }
    i_ = save;
    return false;
  }

  // The source is checked valid UTF-8 before anything is decoded.
  static constexpr std::size_t utf8_len(unsigned char b) { return str::detail::utf8_width_of_valid_lead(b); }
  constexpr char32_t decode_at(std::size_t k) const {
    const char* p = s_ + k;
    return str::detail::decode_front(p);
  }
  static constexpr bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }
  static constexpr std::uint32_t align_bits(char c) { return c == '<' ? 0u : c == '>' ? 1u : 2u; }

  constexpr Spec parse_spec(std::uint32_t& implicit_precision_arg, bool& precision_star) {
    Spec sp;
    // [[fill]align]
    if (i_ < n_ && s_[i_] != '}') {
      std::size_t w = utf8_len(static_cast<unsigned char>(s_[i_]));
      if (i_ + w < n_ && is_align(s_[i_ + w])) {
        sp.flags = (sp.flags & ~flags::FILL_MASK) | static_cast<std::uint32_t>(decode_at(i_));
        sp.flags = (sp.flags & ~flags::ALIGN_MASK) | (align_bits(s_[i_ + w]) << flags::ALIGN_SHIFT);
        i_ += w + 1;
      } else if (is_align(s_[i_])) {
        sp.flags = (sp.flags & ~flags::ALIGN_MASK) | (align_bits(s_[i_]) << flags::ALIGN_SHIFT);
        ++i_;
      }
    }
    if (at('+')) { sp.flags |= flags::SIGN_PLUS; ++i_; }
    else if (at('-')) { sp.flags |= flags::SIGN_MINUS; ++i_; }
    if (at('#')) { sp.flags |= flags::ALTERNATE; ++i_; }
    if (at('0') && !(i_ + 1 < n_ && s_[i_ + 1] == '$')) {
      sp.flags |= flags::SIGN_AWARE_ZERO_PAD;
      ++i_;
    }
    // width
    std::uint32_t arg = 0;
    if (try_argument_count(arg)) {
      sp.has_width = sp.width_is_arg = true;
      sp.width = arg;
    } else if (i_ < n_ && is_digit(s_[i_])) {
      sp.has_width = true;
      sp.width = parse_integer();
      if (sp.width > 0xFFFF) format_width_or_precision_is_above_65535();
    }
    // precision
    if (at('.')) {
      ++i_;
      if (at('*')) {
        ++i_;
        sp.has_precision = sp.precision_is_arg = true;
        precision_star = true;
        sp.precision = implicit_precision_arg;
      } else if (try_argument_count(arg)) {
        sp.has_precision = sp.precision_is_arg = true;
        sp.precision = arg;
      } else if (i_ < n_ && is_digit(s_[i_])) {
        sp.has_precision = true;
        sp.precision = parse_integer();
        if (sp.precision > 0xFFFF) format_width_or_precision_is_above_65535();
      } else {
        format_string_has_an_invalid_format_spec();
      }
    }
    // kind
    if (at('?')) {
      sp.kind = Kind::Debug;
      ++i_;
    } else if ((at('x') || at('X')) && i_ + 1 < n_ && s_[i_ + 1] == '?') {
      sp.kind = Kind::Debug;
      sp.flags |= at('x') ? flags::DEBUG_LOWER_HEX : flags::DEBUG_UPPER_HEX;
      i_ += 2;
    } else if (i_ < n_ && s_[i_] != '}') {
      char k = s_[i_++];
      switch (k) {
        case 'x': sp.kind = Kind::LowerHex; break;
        case 'X': sp.kind = Kind::UpperHex; break;
        case 'o': sp.kind = Kind::Octal; break;
        case 'b': sp.kind = Kind::Binary; break;
        case 'e': sp.kind = Kind::LowerExp; break;
        case 'E': sp.kind = Kind::UpperExp; break;
        case 'p': sp.kind = Kind::Pointer; break;
        default: format_string_has_an_unknown_rendering_kind();
      }
    }
    if (!at('}')) {
      if (i_ >= n_) format_string_has_an_unterminated_placeholder();
      format_string_has_an_invalid_format_spec();
    }
    if (sp.has_width) sp.flags |= flags::WIDTH;
    if (sp.has_precision) sp.flags |= flags::PRECISION;
    return sp;
  }

  constexpr void use_arg(std::uint32_t arg) {
    if (arg > 0xFFFF) format_argument_index_is_above_65535();
    if (infos_ != nullptr && arg >= nargs_) format_string_uses_more_arguments_than_given();
    if (arg + 1 > out_.max_arg) out_.max_arg = arg + 1;
  }

  constexpr std::size_t entry_for(std::uint32_t arg, Kind kind, bool is_count) {
    use_arg(arg);
    if (infos_ != nullptr) {
      if (is_count && !infos_[arg].integer) format_width_or_precision_argument_must_be_an_integer();
      if (!is_count && !(infos_[arg].kinds & (1u << static_cast<unsigned>(kind))))
        format_argument_type_does_not_support_this_rendering_kind();
    }
    for (std::size_t e = 0; e < out_.entry_count; ++e) {
      const EntryPlan& p = out_.entries[e];
      if (p.arg == arg && p.is_count == is_count && (is_count || p.kind == kind)) return e;
    }
    if (out_.entry_count >= sizeof(out_.entries) / sizeof(out_.entries[0]))
      format_string_too_long_for_the_inline_form_use_the_f_literal();
    out_.entries[out_.entry_count] = EntryPlan{static_cast<std::uint16_t>(arg), kind, is_count};
    return out_.entry_count++;
  }

  constexpr void placeholder() {
    // argument
    std::uint32_t arg = 0;
    bool explicit_arg = false;
    if (i_ < n_ && is_digit(s_[i_])) {
      arg = parse_integer();
      explicit_arg = true;
    } else if (i_ < n_ && is_ident_start(s_[i_])) {
      format_string_names_an_argument_by_name_use_a_position();
    }
    Spec sp;
    if (at(':')) {
      ++i_;
      bool star = false;
      std::uint32_t star_arg = implicit_arg_;
      sp = parse_spec(star_arg, star);
      if (star) ++implicit_arg_;
    } else if (!at('}')) {
      if (i_ >= n_) format_string_has_an_unterminated_placeholder();
      format_string_has_an_invalid_format_spec();
    }
    ++i_;  // '}'
    if (!explicit_arg) arg = implicit_arg_++;

    std::size_t value_entry = entry_for(arg, sp.kind, false);
    std::size_t width_field = sp.width, precision_field = sp.precision;
    if (sp.width_is_arg) width_field = entry_for(sp.width, Kind::Display, true);
    if (sp.precision_is_arg) precision_field = entry_for(sp.precision, Kind::Display, true);

    std::uint8_t ph = PLACEHOLDER;
    if (sp.flags != flags::DEFAULT) ph |= PH_OPTIONS;
    if (sp.has_width) ph |= PH_WIDTH;
    if (sp.has_precision) ph |= PH_PRECISION;
    // Explicit whenever the entry is not the interpreter's next one, or the
    // argument is not the one after the previous placeholder's.
    if (value_entry != next_entry_ || arg != next_arg_) ph |= PH_INDEX;
    if (sp.width_is_arg) ph |= PH_WIDTH_IS_ENTRY;
    if (sp.precision_is_arg) ph |= PH_PRECISION_IS_ENTRY;
    emit(ph);
    if (ph & PH_OPTIONS) emit_u32(sp.flags);
    if (ph & PH_WIDTH) emit_u16(static_cast<std::uint32_t>(width_field));
    if (ph & PH_PRECISION) emit_u16(static_cast<std::uint32_t>(precision_field));
    if (ph & PH_INDEX) emit_u16(static_cast<std::uint32_t>(value_entry));
    next_entry_ = value_entry + 1;
    next_arg_ = arg + 1;
  }

  const char* s_;
  std::size_t n_;
  Out& out_;
  const ArgInfo* infos_;
  std::size_t nargs_;
  std::size_t i_ = 0;
  std::uint32_t implicit_arg_ = 0;
  std::size_t next_entry_ = 0;
  std::uint32_t next_arg_ = 0;
};

// Compiles `src` into `out`. With `infos` (one per argument) the argument
// types are checked too; without, `check_arguments` does it later.
template <class Out>
constexpr void compile(const char* src, std::size_t n, Out& out, const ArgInfo* infos, std::size_t nargs) {
  Builder<Out> b(src, n, out, infos, nargs);
  b.run();
}

template <class Out>
constexpr void check_arguments(const Out& c, const ArgInfo* infos, std::size_t nargs) {
  if (c.max_arg > nargs) format_string_uses_more_arguments_than_given();
  for (std::size_t e = 0; e < c.entry_count; ++e) {
    const EntryPlan& p = c.entries[e];
    if (p.is_count && !infos[p.arg].integer) format_width_or_precision_argument_must_be_an_integer();
    if (!p.is_count && !(infos[p.arg].kinds & (1u << static_cast<unsigned>(p.kind))))
      format_argument_type_does_not_support_this_rendering_kind();
  }
  check_each_argument_used(c, nargs);
}

}  // namespace kelp::fmt::detail

#include <kelp/detail/epilogue.hpp>
