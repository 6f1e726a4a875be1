#!/usr/bin/env python3
"""The examples of the user documentation (docs/*.md), built and run.

Every ```cpp block of a page is a complete program with one `int main()`.
`extract` turns a page into one translation unit: the blocks one after the
other (so the names they define must differ within a page), each `main`
renamed, and a `main` that runs them in order and prints a marker line
before each. `run` runs that program and compares what each example printed
with the ```text block that follows it, when one does (a block without one
is only run, and must return 0). Compile errors point at the page's lines.

    doc_examples.py extract docs/fmt.md build/docs/fmt.cpp
    doc_examples.py run build/docs/fmt docs/fmt.md
"""

import re
import subprocess
import sys

FENCE = re.compile(r"^```(\S*)\n(.*?)^```[ \t]*$", flags=re.S | re.M)
MAIN = re.compile(r"\bint\s+main\s*\(\s*\)")
MARKER = "@@ kelp doc example %d @@"


def blocks(path):
    """[(first line number, code, expected output or None)] of the page."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    out = []
    last = None  # the language of the fence before this one
    for m in FENCE.finditer(text):
        lang, body = m.group(1), m.group(2)
        if lang in ("cpp", "c++"):
            line = text.count("\n", 0, m.start(2)) + 1
            out.append([line, body, None])
        elif lang == "text" and last in ("cpp", "c++"):
            out[-1][2] = body  # what the example just before prints
        last = lang
    return out


def renamed(body, i):
    """The block with its main renamed; main is the block's last function, so
    its closing brace is the last one of the block, and a `return 0;` before
    it gives the renamed function main's implicit result."""
    body = MAIN.sub("int kelp_doc_example_%d()" % i, body)
    end = body.rindex("}")
    return body[:end] + "return 0; " + body[end:]


def extract(page, out):
    src = ['// Generated from %s by tools/checks/doc_examples.py; do not edit.\n' % page]
    found = blocks(page)  # a page without examples gives a program that does nothing
    for i, (line, body, _) in enumerate(found, 1):
        if len(MAIN.findall(body)) != 1:
            print("%s:%d: an example must be a program with exactly one `int main()`" % (page, line))
            return 1
        src.append('#line %d "%s"\n' % (line, page))
        src.append(renamed(body, i))
    src.append('#line 1 "doc_examples_main"\n#include <cstdio>\nint main() {\n  int failed = 0;\n')
    for i in range(1, len(found) + 1):
        src.append('  std::printf("%s\\n"); std::fflush(stdout);\n' % (MARKER % i))
        src.append('  if (kelp_doc_example_%d() != 0) { std::fprintf(stderr, "example %d returned non-zero\\n"); '
                   'failed = 1; }\n' % (i, i))
        src.append('  std::fflush(stdout);\n')
    src.append('  return failed;\n}\n')
    text = "".join(src)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


def run(exe, page):
    found = blocks(page)
    p = subprocess.run([exe], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    sys.stderr.write(p.stderr.decode("utf-8", "replace"))
    stdout = p.stdout.decode("utf-8", "replace")
    parts = re.split(r"@@ kelp doc example (\d+) @@\n", stdout)
    got = {int(parts[k]): parts[k + 1] for k in range(1, len(parts) - 1, 2)}
    faults = 0
    if p.returncode != 0:
        print("%s: exited with %d" % (exe, p.returncode))
        faults += 1
    for i, (line, _, want) in enumerate(found, 1):
        if i not in got:
            print("%s:%d: the example did not run" % (page, line))
            faults += 1
        elif want is not None and got[i] != want:
            print("%s:%d: the example printed\n%s\ninstead of\n%s" % (page, line, got[i], want))
            faults += 1
    checked = sum(1 for b in found if b[2] is not None)
    print("%s: %d examples ran, %d outputs compared, %d faults" % (page, len(found), checked, faults))
    return 1 if faults else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "extract":
        return extract(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "run":
        return run(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
