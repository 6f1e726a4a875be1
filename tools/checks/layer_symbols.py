#!/usr/bin/env python3
"""Lists the undefined symbols of the library's low layers by category.

`core` runs without an operating system and without an allocator, `alloc`
without an operating system: their object files may reach the C++ ABI, the
unwinder, the compiler's helper routines and a handful of pure memory
functions, the panic entry and (alloc only) the allocation entry points.
Anything else, libc I/O, system call wrappers, operator new, malloc,
exceptions, guarded statics, is a layering fault and fails the check.

    layer_symbols.py [--nm NM] --layer core 'a.o;b.o' --layer alloc 'c.o' \
        --layer std 'd.o' --check core --check alloc
    layer_symbols.py --self-test CXX [--nm NM]

Layers are given bottom-up. A reference to a symbol defined by the same
layer or a layer below is resolved inside the library and not classified;
one defined by a higher layer is an upward reference and is denied.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ALLOWED = "allowed"
DENIED = "DENIED"

# Compiler support routines from libgcc: 128-bit arithmetic, bit counting,
# float conversions. They touch neither the OS nor the heap.
LIBGCC_HELPER = re.compile(
    r"^__("
    r"u?(div|mod)ti3|u?divmodti4|multi3|mul[od]i4|muloti4|negti2|u?cmpti2|"
    r"(ashl|ashr|lshr)ti3|(clz|ctz|ffs|popcount|parity)[sdt]i2|bswap[sd]i2|"
    r"float(un)?ti[sdxth]f|fix(uns)?[sdxth]fti|"
    r"extend[hsdb]f[sdxt]f2|trunc[sdxt]f[hsdb]f2|"
    r"powi[sdx]f2|(mul|div)[sdx]c3"
    r")$")

# The C++ ABI entries that are fine anywhere: catching, pure and deleted
# virtuals, the type-information vtables of libsupc++.
CXXABI_DENIED = {
    "__cxa_throw": "throws a C++ exception",
    "__cxa_rethrow": "throws a C++ exception",
    "__cxa_allocate_exception": "throws a C++ exception (allocates it with malloc)",
    "__cxa_allocate_dependent_exception": "throws a C++ exception",
    "__cxa_free_exception": "throws a C++ exception",
    "__cxa_atexit": "a static with a destructor (registered with libc at start-up)",
    "__cxa_thread_atexit": "a thread_local with a destructor",
    "__cxa_thread_atexit_impl": "a thread_local with a destructor",
    "__cxa_demangle": "allocates with malloc",
}

# Pure memory and string routines of libc: no state, no system call, no
# allocation; the compiler emits the first ones on its own for copies and
# comparisons. strlen, strnlen and memchr come from the inline text helpers
# of the public headers (C strings as format arguments, literal lengths).
LIBC_MEMORY = {"memcpy", "memmove", "memset", "memcmp", "bcmp"}
LIBC_STRING = {"strlen", "strnlen", "memchr"}
# _FORTIFY_SOURCE forms of the same: on overflow they abort through libc.
LIBC_FORTIFIED = {"__memcpy_chk", "__memmove_chk", "__memset_chk"}

LIBC_ALLOCATOR = {
    "malloc", "calloc", "realloc", "reallocarray", "free", "posix_memalign", "aligned_alloc",
    "memalign", "valloc", "pvalloc", "malloc_usable_size", "strdup", "strndup",
}

LIBC_IO = re.compile(
    r"^(_IO_\w+|(__)?[fsv]*n?printf(_chk)?|__v?[fs]?printf_chk|v?[fs]?scanf|__isoc99_\w*scanf|"
    r"puts|fputs|fputc|putc|putchar|fwrite|fread|fflush|fopen|fopen64|fclose|fdopen|fileno|"
    r"getc|fgetc|fgets|getchar|ungetc|setvbuf|setbuf|perror|stdin|stdout|stderr|"
    r"write|read|pwrite|pread|writev|readv|open|open64|openat|close|lseek|lseek64|dup|dup2|dup3)$")

ALLOC_ENTRY_POINTS = {
    "__kelp_alloc", "__kelp_dealloc", "__kelp_realloc", "__kelp_alloc_zeroed",
    "__kelp_alloc_error_handler",
}
PANIC_ENTRY = {"kelp_begin_unwind"}

# Symbols the static linker makes up.
LINKER_PROVIDED = {"_GLOBAL_OFFSET_TABLE_", "__dso_handle", "_DYNAMIC"}


def classify(layer, mangled, demangled):
    """Returns (verdict, category) for one undefined symbol."""
    m, d = mangled, demangled
    if m in LINKER_PROVIDED:
        return ALLOWED, "provided by the static linker"
    if m.startswith("__cxa_guard_"):
        return DENIED, "guarded function-local static (blocks on a futex)"
    if m in CXXABI_DENIED:
        return DENIED, "C++ runtime: " + CXXABI_DENIED[m]
    if re.match(r"^_ZSt\d+__throw_", m):
        return DENIED, "std::__throw_* (throws a C++ exception)"
    if re.match(r"^_Z(n[wa]|d[la])", m):
        return DENIED, "operator new / delete"
    if m.startswith("__cxa_") or m == "__gxx_personality_v0" or m.startswith("_Unwind_"):
        return ALLOWED, "C++ ABI and unwinder"
    if d.startswith(("vtable for __cxxabiv1::", "typeinfo for __cxxabiv1::")) or m == "_ZSt9terminatev":
        return ALLOWED, "C++ ABI and unwinder"
    if LIBGCC_HELPER.match(m):
        return ALLOWED, "libgcc helper"
    if m in LIBC_MEMORY:
        return ALLOWED, "memory functions"
    if m in LIBC_STRING:
        return ALLOWED, "pure libc string functions (no state, no system call)"
    if m in LIBC_FORTIFIED:
        return ALLOWED, "fortified memory functions"
    if m == "__stack_chk_fail":
        return ALLOWED, "stack protector"
    if m in PANIC_ENTRY:
        return ALLOWED, "panic handler entry"
    if m in ALLOC_ENTRY_POINTS:
        if layer == "core":
            return DENIED, "allocation entry point (core does not allocate)"
        return ALLOWED, "allocation entry points"
    if m in LIBC_ALLOCATOR:
        return DENIED, "C allocator (memory only through the allocation entry points)"
    if LIBC_IO.match(m):
        return DENIED, "libc I/O"
    if re.match(r"^_Z(T[IVS])?(N[KVR]*)?St", m):
        return DENIED, "C++ standard library run time"
    if m.startswith("_Z"):
        return DENIED, "C++ symbol defined by no library layer at or below this one"
    return DENIED, "libc, system call wrapper or other unknown symbol"


def run_nm(nm, args, objects):
    """Yields (type, mangled name) pairs of `nm <args>` over `objects`."""
    if not objects:
        return []
    out = subprocess.run([nm, "-P", "-A", *args, *objects], check=True, capture_output=True,
                         text=True).stdout
    result = []
    for line in out.splitlines():
        # "file.o: name type [value size]"; the file part may itself contain ':'.
        head, _, rest = line.rpartition(": ")
        fields = rest.split()
        if len(fields) < 2:
            continue
        result.append((head, fields[1], fields[0]))
    return result


def demangle(names):
    if not names:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True,
                             capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def check(layers, checked, nm):
    """Prints the report; returns the number of denied symbols."""
    defined = {}
    for name, objects in layers:
        syms = set()
        for _, typ, sym in run_nm(nm, ["--defined-only"], objects):
            if typ not in ("U", "w", "v"):
                syms.add(sym)
        defined[name] = syms
    order = [name for name, _ in layers]
    denied_total = 0
    for index, (name, objects) in enumerate(layers):
        if name not in checked:
            continue
        below = set().union(*(defined[n] for n in order[: index + 1]))
        refs = {}
        internal = 0
        for obj, _, sym in run_nm(nm, ["--undefined-only"], objects):
            if sym in below:
                internal += 1
                continue
            refs.setdefault(sym, set()).add(os.path.basename(obj))
        names = demangle(sorted(refs))
        groups = {}
        for sym in sorted(refs):
            verdict, category = classify(name, sym, names[sym])
            # The entry points (panic handler, allocator) are defined above
            # on purpose and reached through the PLT; anything else a higher
            # layer defines is an upward reference.
            higher = [n for n in order[index + 1:] if sym in defined[n]]
            if higher and verdict == DENIED:
                verdict, category = DENIED, "upward reference (defined in %s)" % higher[0]
            groups.setdefault((verdict, category), []).append(sym)
        print("layer %s: %d objects, %d references resolved inside the layers below, %d external"
              % (name, len(objects), internal, len(refs)))
        for (verdict, category), syms in sorted(groups.items(), key=lambda kv: (kv[0][0] == DENIED, kv[0][1])):
            print("  %-7s %s" % (verdict, category))
            for sym in syms:
                shown = names[sym] if names[sym] == sym else "%s  [%s]" % (names[sym], sym)
                where = "" if verdict == ALLOWED else "   <- " + ", ".join(sorted(refs[sym]))
                print("            %s%s" % (shown, where))
            if verdict == DENIED:
                denied_total += len(syms)
    return denied_total


# ---- Self test: the check must catch a bad object and pass a good one. ----

GOOD_A = r"""
#include <cstring>
extern "C" [[noreturn]] void kelp_begin_unwind(const void*);
int helper_in_b(int);
struct Base {
  virtual int f() = 0;
 protected:
  ~Base() = default;
};
struct Impl : Base { int f() override { return 1; } };
int good_a(char* d, const char* s, unsigned __int128 x, unsigned __int128 y) {
  std::memcpy(d, s, 8);
  if (x / y == 3) kelp_begin_unwind(nullptr);
  Impl i;
  Base& b = i;
  return helper_in_b(b.f());
}
"""
GOOD_B = "int helper_in_b(int v) { return v + 1; }\n"

BAD = r"""
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>
struct Counter { Counter() : n(std::rand()) {} int n; };
void* g_block;
int* g_int;
int bad(int v) {
  static Counter c;                          // __cxa_guard_acquire
  g_block = std::malloc(16);                 // malloc
  g_int = new int(v);                        // operator new
  std::printf("%d\n", *g_int);              // libc I/O
  (void)::getpid();                          // system call wrapper
  if (v < 0) throw std::runtime_error("x");  // __cxa_throw
  return c.n;
}
"""

BAD_EXPECTED = [
    "guarded function-local static", "C allocator", "operator new / delete", "libc I/O",
    "libc, system call wrapper", "throws a C++ exception",
]


def self_test(cxx, nm):
    import contextlib
    import io
    with tempfile.TemporaryDirectory() as tmp:
        def build(name, src):
            path = os.path.join(tmp, name + ".cpp")
            with open(path, "w") as f:
                f.write(src)
            obj = os.path.join(tmp, name + ".o")
            subprocess.run([cxx, "-std=c++20", "-O2", "-fPIC", "-c", path, "-o", obj], check=True)
            return obj

        good = [build("good_a", GOOD_A), build("good_b", GOOD_B)]
        bad = build("bad", BAD)
        failures = []

        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            n = check([("core", good)], {"core"}, nm)
        if n != 0:
            failures.append("a clean layer was rejected:\n" + out.getvalue())

        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            n = check([("core", [bad])], {"core"}, nm)
        report = out.getvalue()
        missing = [e for e in BAD_EXPECTED if e not in report]
        if n == 0 or missing:
            failures.append("the bad object was not caught (missing: %s):\n%s" % (missing, report))

        # good_a's reference to helper_in_b is upward when good_b is a higher layer.
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            n = check([("core", [good[0]]), ("alloc", [good[1]])], {"core"}, nm)
        if n == 0 or "upward reference (defined in alloc)" not in out.getvalue():
            failures.append("an upward reference was not caught:\n" + out.getvalue())

        for f in failures:
            print("self-test failure: " + f)
        if not failures:
            print("self-test passed: clean objects pass; malloc, new, printf, getpid, a throw, a "
                  "guarded static and an upward reference are denied")
        return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--layer", nargs=2, action="append", default=[], metavar=("NAME", "OBJECTS"),
                    help="a layer and its object files, separated by ';' (bottom-up order)")
    ap.add_argument("--check", action="append", default=[], help="a layer to classify")
    ap.add_argument("--self-test", metavar="CXX", help="check the checker with a compiler")
    args = ap.parse_args()
    if args.self_test:
        return self_test(args.self_test, args.nm)
    layers = [(name, [o for o in objs.split(";") if o]) for name, objs in args.layer]
    if not layers or not args.check:
        ap.error("give --layer and --check")
    unknown = set(args.check) - {n for n, _ in layers}
    if unknown:
        ap.error("unknown layer(s): %s" % ", ".join(sorted(unknown)))
    denied = check(layers, set(args.check), args.nm)
    if denied:
        print("FAILED: %d denied symbol(s) in %s" % (denied, ", ".join(args.check)))
        return 1
    print("OK: no denied symbols in %s" % ", ".join(args.check))
    return 0


if __name__ == "__main__":
    sys.exit(main())
