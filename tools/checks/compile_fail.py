#!/usr/bin/env python3
"""Compiles a snippet that must not compile and checks the compiler's reason.

The snippet's first lines say what the compiler must report:

    // expect: format_string_leaves_an_argument_unused
    // expect-gcc: ...      (only when the compilers word it differently)
    // expect-clang: ...
    // expect: compiles     (a control: this one must compile)
    // expect-errors: 2     (optional: exactly this many `error:` lines)
    // std: c++17           (optional: the standard; c++20 by default)
    // flags: -Werror=dangling   (optional: more compiler flags)

Snippets write format strings as FMT("..."); with --form literal FMT adds
the `_f` suffix, so each snippet checks the inline and the static form.

    compile_fail.py --cxx CXX --compiler-id GNU|Clang --form inline|literal
                    [-I DIR ...] SNIPPET
"""

import argparse
import re
import subprocess
import sys


def header(path, compiler_id):
    """(expected text, number of error lines or None, standard, flags)."""
    generic, specific, errors, std, flags = None, None, None, "c++20", []
    key = {"GNU": "expect-gcc", "Clang": "expect-clang"}.get(compiler_id)
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^//\s*(expect(?:-gcc|-clang|-errors)?|std|flags):\s*(.+?)\s*$", line)
            if not m:
                break
            if m.group(1) == "expect":
                generic = m.group(2)
            elif m.group(1) == key:
                specific = m.group(2)
            elif m.group(1) == "expect-errors":
                errors = int(m.group(2).split()[0])
            elif m.group(1) == "std":
                std = m.group(2)
            elif m.group(1) == "flags":
                flags += m.group(2).split()
    return specific or generic, errors, std, flags


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--compiler-id", default="GNU")
    ap.add_argument("--form", choices=["inline", "literal"], default="inline")
    ap.add_argument("-I", dest="includes", action="append", default=[])
    ap.add_argument("snippet")
    args = ap.parse_args()

    want, want_errors, std, flags = header(args.snippet, args.compiler_id)
    if want is None:
        print("%s: no `// expect: ...` line at the top" % args.snippet)
        return 1
    cmd = [args.cxx, "-std=" + std, "-fsyntax-only", "-DKELP_FMT_FORM_LITERAL=%d" % (args.form == "literal")]
    cmd += flags + ["-I" + d for d in args.includes] + [args.snippet]
    p = subprocess.run(cmd, capture_output=True, text=True)
    output = p.stdout + p.stderr

    if want == "compiles":
        if p.returncode != 0:
            print("the control snippet does not compile (%s form):\n%s" % (args.form, output))
            return 1
        print("compiles, as it should (%s form)" % args.form)
        return 0
    if p.returncode == 0:
        print("compiled, but must fail with '%s' (%s form)" % (want, args.form))
        return 1
    if want not in output:
        print("failed to compile, but the output does not mention '%s' (%s form):\n%s" % (want, args.form, output))
        return 1
    errors = len(re.findall(r"\berror:", output))
    if want_errors is not None and errors != want_errors:
        print("failed with '%s', but with %d error lines, not %d (%s form):\n%s"
              % (want, errors, want_errors, args.form, output))
        return 1
    print("rejected with '%s' (%s form)" % (want, args.form))
    return 0


if __name__ == "__main__":
    sys.exit(main())
