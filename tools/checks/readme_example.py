#!/usr/bin/env python3
"""The first C++ code block of the README must be the consumer test's
readme_example.cpp, byte for byte, so the README shows a program that is
built and run against the installed package.

    readme_example.py README.md tests/consumer/readme_example.cpp
"""

import difflib
import re
import sys


def main():
    readme, example = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        m = re.search(r"^```(?:cpp|c\+\+)\n(.*?)^```", f.read(), flags=re.S | re.M)
    if not m:
        print("%s has no ```cpp block" % readme)
        return 1
    with open(example, encoding="utf-8") as f:
        want = f.read()
    if m.group(1) != want:
        print("the README's example differs from %s:" % example)
        sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), m.group(1).splitlines(True),
                                                   example, readme + " (first cpp block)"))
        return 1
    print("the README's example is %s" % example)
    return 0


if __name__ == "__main__":
    sys.exit(main())
