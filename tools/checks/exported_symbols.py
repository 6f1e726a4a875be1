#!/usr/bin/env python3
"""Compares the symbols libkelpstd.so exports with the committed list.

Every change to the shared object's ABI, a new function, a changed
signature, an internal that slipped out of the version script, shows up as
a difference to library/kelpstd.abi and so in review. One line a symbol:
nm's kind letter (T function, W weak function, V weak object, R read-only
object, D/B data) and the demangled name, sorted by name.

    exported_symbols.py --lib build/libkelpstd.so --list library/kelpstd.abi
    exported_symbols.py --lib build/libkelpstd.so --list library/kelpstd.abi --update

The list is that of the unsanitised GCC build: Clang and the sanitizers
instantiate and inline differently, so they export other sets.
"""

import argparse
import difflib
import subprocess
import sys

HEADER = """\
# Symbols exported by libkelpstd.so (unsanitised GCC build): nm's kind and the
# demangled name. Generated: `make abi-list` rewrites it from the build.
"""


def exported(nm, lib):
    out = subprocess.run([nm, "-D", "-C", "--defined-only", lib],
                         check=True, capture_output=True, text=True).stdout
    lines = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) != 3:
            continue
        lines.append(f"{parts[1]} {parts[2]}")
    return sorted(lines, key=lambda l: (l[2:], l[0]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nm", default="nm")
    ap.add_argument("--lib", required=True)
    ap.add_argument("--list", required=True)
    ap.add_argument("--update", action="store_true",
                    help="rewrite the list from the library")
    args = ap.parse_args()

    now = exported(args.nm, args.lib)
    if args.update:
        with open(args.list, "w") as f:
            f.write(HEADER)
            f.writelines(l + "\n" for l in now)
        print(f"{args.list}: {len(now)} exported symbols")
        return 0

    try:
        with open(args.list) as f:
            committed = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
    except FileNotFoundError:
        committed = []
    if committed == now:
        print(f"{len(now)} exported symbols, as listed in {args.list}")
        return 0
    diff = list(difflib.unified_diff(committed, now, "committed", "built", n=0, lineterm=""))
    added = sum(1 for l in diff if l.startswith("+") and not l.startswith("+++"))
    removed = sum(1 for l in diff if l.startswith("-") and not l.startswith("---"))
    print("\n".join(diff))
    print(f"\nThe exported symbols of {args.lib} differ from {args.list}: "
          f"{added} added, {removed} removed (now {len(now)}).\n"
          "If the change to the ABI is intended, regenerate the list with `make abi-list` "
          "(or tools/checks/exported_symbols.py --lib <build>/libkelpstd.so "
          f"--list {args.list} --update) and commit it; an internal that "
          "appears here belongs in the local names of library/kelpstd.map.",
          file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
