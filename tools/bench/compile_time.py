#!/usr/bin/env python3
"""Compile time of the public headers, side by side with {fmt}.

Times `g++ -std=c++20 -fsyntax-only` of a one-line file that includes one
header, best of several runs (the minimum is the figure least disturbed by
other work on the machine), and prints each header's time with its ratio to
<fmt/format.h> measured in the same run, plus its preprocessed line count.

  tools/bench/compile_time.py [--reps N] [--all] [--root DIR] [--cxx g++]

Goals: <kelp/fmt.hpp> at most 0.6x <fmt/format.h>, the umbrella
<kelp/kelp.hpp> at most 1.0x, every other public header at most the umbrella.
--all times every public header (otherwise a fixed list of module headers);
--root points at another checkout's top directory (to compare two trees).
Exit status 0 either way: the table is a report, not a check.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAYERS = ("core", "alloc", "std")

# The headers a user reaches for first, one per module.
MODULE_HEADERS = [
    "kelp/option/option.hpp",
    "kelp/result/result.hpp",
    "kelp/str/str.hpp",
    "kelp/string/string.hpp",
    "kelp/vec/vec.hpp",
    "kelp/fmt/format.hpp",
    "kelp/time/duration.hpp",
    "kelp/time/instant.hpp",
    "kelp/time/system_time.hpp",
    "kelp/net/ip_addr.hpp",
    "kelp/net/socket_addr.hpp",
    "kelp/ffi/os_str.hpp",
    "kelp/path/path.hpp",
    "kelp/fs/fs.hpp",
    "kelp/io/error.hpp",
]


def public_headers(root):
    out = []
    for layer in LAYERS:
        base = os.path.join(root, "library", layer, "include")
        for d, _, files in os.walk(base):
            for f in files:
                if f.endswith(".hpp"):
                    out.append(os.path.relpath(os.path.join(d, f), base))
    return sorted(out)


def compile_once(cxx, flags, src):
    t0 = time.perf_counter()
    r = subprocess.run([cxx, *flags, src], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    dt = time.perf_counter() - t0
    if r.returncode != 0:
        return None, r.stderr.decode(errors="replace")
    return dt, ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--root", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    ap.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    args = ap.parse_args()

    root = os.path.abspath(args.root)
    incs = [f"-I{os.path.join(root, 'library', l, 'include')}" for l in LAYERS]
    flags = ["-std=c++20", "-fsyntax-only", "-x", "c++"]

    available = set(public_headers(root))
    rows = [("<fmt/format.h>", "fmt/format.h", [])]
    for h in ["kelp/fmt.hpp", "kelp/kelp.hpp"]:
        if h in available:
            rows.append((f"<{h}>", h, incs))
    rest = sorted(available) if args.all else [h for h in MODULE_HEADERS if h in available]
    for h in rest:
        if h not in ("kelp/fmt.hpp", "kelp/kelp.hpp"):
            rows.append((f"<{h}>", h, incs))

    with tempfile.TemporaryDirectory() as tmp:
        results = {}
        failed = []
        for label, header, inc in rows:
            src = os.path.join(tmp, "one.cpp")
            with open(src, "w") as f:
                f.write(f"#include <{header}>\n")
            best = None
            for _ in range(args.reps):
                dt, err = compile_once(args.cxx, flags + inc, src)
                if dt is None:
                    failed.append((label, err))
                    break
                best = dt if best is None else min(best, dt)
            if best is None:
                continue
            pp = subprocess.run([args.cxx, "-std=c++20", "-E", "-x", "c++", *inc, src],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            results[label] = (best, pp.stdout.count(b"\n"))

    if "<fmt/format.h>" not in results:
        print("warning: <fmt/format.h> not found (apt-get install libfmt-dev); no ratios", file=sys.stderr)
    peer = results.get("<fmt/format.h>", (None,))[0]
    umbrella = results.get("<kelp/kelp.hpp>", (None,))[0]

    print(f"compile time, {args.cxx} -std=c++20 -fsyntax-only, best of {args.reps} (root {root})")
    print(f"{'header':44} {'ms':>7} {'x fmt':>6} {'lines':>8}  goal")
    worst = None
    for label, (t, lines) in results.items():
        ratio = f"{t / peer:.2f}" if peer else "-"
        goal = ""
        if peer and label == "<kelp/fmt.hpp>":
            goal = "<= 0.6x fmt: " + ("met" if t <= 0.6 * peer else "MISSED")
        elif peer and label == "<kelp/kelp.hpp>":
            goal = "<= 1.0x fmt: " + ("met" if t <= peer else "MISSED")
        elif umbrella and label not in ("<fmt/format.h>",):
            # Timing noise of a few percent is not a miss.
            goal = "<= umbrella: " + ("met" if t <= umbrella * 1.05 else "MISSED")
        if label not in ("<fmt/format.h>", "<kelp/fmt.hpp>", "<kelp/kelp.hpp>"):
            if worst is None or t > worst[1]:
                worst = (label, t)
        print(f"{label:44} {t * 1000:7.0f} {ratio:>6} {lines:8d}  {goal}")
    if worst and peer:
        print(f"slowest other header: {worst[0]} {worst[1] * 1000:.0f} ms ({worst[1] / peer:.2f}x fmt)")
    for label, err in failed:
        print(f"error: {label} does not compile alone:\n{err}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
