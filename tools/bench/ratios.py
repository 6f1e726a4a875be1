#!/usr/bin/env python3
"""Pairs benchmark results by name and prints the ratios ours / peer.

Benchmarks are named <row>/<impl>. An impl whose name starts with "kelp" is
one of ours (kelp, kelp_f, kelp_into, ...); any other is a peer. For every row,
each of our impls is compared with each peer of that row, from the median CPU
time of the repetitions (or the single run when there are no repetitions).
CPU time rather than wall time: on a shared machine it is the less disturbed
by other work.

Usage: ratios.py RESULT.json... [--markdown-only]
"""
import json
import re
import sys

# Ratios against these peers are held to the goal of at most 1.0.
GOAL_PEERS = ("fmt", "to_chars", "inet_pton", "inet_ntop", "memmem")

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """{(row, impl): ns per operation}, in registration order.

    Repetitions may run interleaved, so the order of the records says
    nothing; the family index is the order in which the program registered
    its benchmarks."""
    medians, singles, order = {}, {}, {}
    for file_no, path in enumerate(paths):
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            # A row that fixes its iteration count (or minimum time) gets
            # that appended to its name: it is still <row>/<impl>.
            name = re.sub(r"(/(iterations|min_time|repeats):[^/]*)+$", "", name)
            if "/" not in name:
                continue
            row, impl = name.rsplit("/", 1)
            order.setdefault((row, impl), (file_no, b.get("family_index", len(order))))
            ns = b["cpu_time"] * UNIT_NS[b.get("time_unit", "ns")]
            # Benchmarks that convert many values per iteration report items:
            # show the time of one.
            ips = b.get("items_per_second")
            if ips:
                ns = 1e9 / ips
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[(row, impl)] = ns
            else:
                singles.setdefault((row, impl), ns)
    for key, ns in singles.items():
        medians.setdefault(key, ns)
    return {k: medians[k] for k in sorted(medians, key=lambda k: order[k])}


def is_ours(impl):
    return impl.startswith("kelp")


def held_to_goal(peer):
    return any(peer == p or peer.startswith(p + "_") for p in GOAL_PEERS)


def table(results):
    rows = []
    first = {}
    for i, (r, _) in enumerate(results):
        first.setdefault(r, i)
    for row in sorted(first, key=first.get):
        impls = [i for r, i in results if r == row]
        ours = [i for i in impls if is_ours(i)]
        peers = [i for i in impls if not is_ours(i)]
        for o in ours:
            for p in peers:
                t_o, t_p = results[(row, o)], results[(row, p)]
                ratio = t_o / t_p
                mark = " !" if held_to_goal(p) and ratio > 1.0 else ""
                rows.append((row.removeprefix("BM_"), o, p, f"{t_o:.1f}", f"{t_p:.1f}", f"{ratio:.2f}{mark}"))
        if not ours or not peers:
            for i in impls:
                rows.append((row.removeprefix("BM_"), i if is_ours(i) else "-", "-" if is_ours(i) else i,
                             f"{results[(row, i)]:.1f}", "", "unpaired"))
    return rows


HEAD = ("row", "ours", "peer", "ours ns/op", "peer ns/op", "ours/peer")


def plain(rows):
    widths = [max(len(r[c]) for r in rows + [HEAD]) for c in range(len(HEAD))]
    right = {3, 4, 5}
    def line(r):
        return "  ".join(r[c].rjust(widths[c]) if c in right else r[c].ljust(widths[c]) for c in range(len(HEAD)))
    out = [line(HEAD), "  ".join("-" * w for w in widths)]
    out += [line(r) for r in rows]
    return "\n".join(out)


def markdown(rows):
    out = ["| " + " | ".join(HEAD) + " |", "|" + "|".join(["---"] * 3 + ["---:"] * 3) + "|"]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def main(argv):
    md_only = "--markdown-only" in argv
    paths = [a for a in argv if not a.startswith("--")]
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    rows = table(load(paths))
    if not rows:
        print("no paired results", file=sys.stderr)
        return 1
    if not md_only:
        print(plain(rows))
        print()
        print("'!' marks a ratio above the goal of 1.0 against {fmt}, std::to_chars, inet_pton, inet_ntop or memmem.")
        print()
    print(markdown(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
