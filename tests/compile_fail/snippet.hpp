// Shared by the snippets: FMT("...") is the inline format string, or with
// KELP_FMT_FORM_LITERAL=1 the `_f` literal in read-only storage, so that
// each snippet checks both forms.
#pragma once
#include <kelp/fmt.hpp>

#if KELP_FMT_FORM_LITERAL
using namespace kelp::literals;
#define FMT(s) s##_f
#else
#define FMT(s) s
#endif
