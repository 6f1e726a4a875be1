#!/usr/bin/env python3
"""Checks the public headers under library/*/include/kelp.

1. Each header opens with `#pragma once` followed at once by
   `#include <kelp/detail/prologue.hpp>`, and closes with
   `#include <kelp/detail/epilogue.hpp>` as its last line of code, so that
   everything it declares sits inside the push/pop of `unix` and `linux`.
2. Each header compiles on its own as -std=gnu++20 (where `unix` and `linux`
   are predefined macros), with only its own layer's headers and those
   below it on the include path, and leaves `unix` and `linux` defined.
3. The opening example of each header (the first run of lines indented by
   `//   ` in the comment before `#pragma once`) compiles as the body of a
   function, after that header, <kelp/fmt/format.hpp> (kelp::format),
   <cstdint> and <cstdio>, with every layer on the include path. Its
   `#include` lines go before the function. An example that is not a
   function body (it specialises a trait for a user's type, say) carries
   the line `// (example: not a function body)` right after it and is
   compiled at namespace scope instead.

    public_headers.py --cxx CXX --source-dir DIR [--jobs N]
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

PROLOGUE = "#include <kelp/detail/prologue.hpp>"
EPILOGUE = "#include <kelp/detail/epilogue.hpp>"
# Not bracketed themselves: the bracket, and the aggregate of the whole API.
UNBRACKETED = {"kelp/detail/prologue.hpp", "kelp/detail/epilogue.hpp", "kelp/kelp.hpp"}
# A header sees its own layer and the layers before it in this order; the
# other layers see every include directory.
LAYER_ORDER = ["core", "alloc"]


def code_lines(text):
    """The lines that are not blank and not only a comment."""
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    out = []
    for line in text.splitlines():
        stripped = line.split("//", 1)[0].strip()
        if stripped:
            out.append(stripped)
    return out


def bracket_faults(rel, text):
    lines = code_lines(text)
    faults = []
    if "#pragma once" not in lines:
        faults.append("no #pragma once")
    else:
        i = lines.index("#pragma once")
        if i + 1 >= len(lines) or lines[i + 1] != PROLOGUE:
            faults.append("the line of code after #pragma once is not " + PROLOGUE)
    if not lines or lines[-1] != EPILOGUE:
        faults.append("the last line of code is not " + EPILOGUE)
    for what in (PROLOGUE, EPILOGUE):
        if lines.count(what) != 1:
            faults.append("%s appears %d times" % (what, lines.count(what)))
    return ["%s: %s" % (rel, f) for f in faults]


def find_headers(source_dir):
    """(layer, path relative to the include dir, absolute path), sorted."""
    result = []
    library = os.path.join(source_dir, "library")
    for layer in sorted(os.listdir(library)):
        inc = os.path.join(library, layer, "include")
        for root, _, files in os.walk(os.path.join(inc, "kelp")):
            for f in files:
                if f.endswith(".hpp"):
                    path = os.path.join(root, f)
                    result.append((layer, os.path.relpath(path, inc), path))
    return sorted(result)


def include_dirs(source_dir, layer):
    library = os.path.join(source_dir, "library")
    all_layers = sorted(d for d in os.listdir(library) if os.path.isdir(os.path.join(library, d, "include")))
    if layer in LAYER_ORDER:
        visible = LAYER_ORDER[: LAYER_ORDER.index(layer) + 1]
    else:
        visible = LAYER_ORDER + [d for d in all_layers if d not in LAYER_ORDER]
    return [os.path.join(library, d, "include") for d in visible if d in all_layers]


# Headers whose opening example does not compile yet. Each is compiled all
# the same, and the check fails when one of them starts to compile, so that
# the list only shrinks: fix an example, then take its header off the list.
EXAMPLE_PENDING = set()

# The line that exempts an opening example which is not a function body.
NOT_A_BODY = "// (example: not a function body)"


def opening_example(text):
    """(lines of the header's opening example, whether it is a function
    body), or None when it has none."""
    block = []
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if not line.startswith("//"):
            break
        if line.startswith("//   "):
            block.append(line[5:])
        elif block:
            return block, line.strip() != NOT_A_BODY
    return (block, True) if block else None


def compile_example(cxx, source_dir, tmp, layer, rel, example):
    lines, body = example
    includes = [l for l in lines if l.startswith("#include")]
    tu = os.path.join(tmp, rel.replace("/", "_") + ".example.cpp")
    with open(tu, "w") as f:
        f.write("#include <%s>\n#include <kelp/fmt/format.hpp>\n#include <cstdint>\n#include <cstdio>\n" % rel)
        f.write("".join(l + "\n" for l in includes))
        if body:
            f.write("[[maybe_unused]] static void opening_example() {\n")
        f.write('#line 1 "%s (opening example)"\n' % rel)
        f.write("\n".join("" if l.startswith("#include") else l for l in lines) + "\n")
        if body:
            f.write("}\n")
    cmd = [cxx, "-std=gnu++20", "-fsyntax-only", "-Wno-unused", "-Wno-unused-result"]
    cmd += ["-I" + d for d in include_dirs(source_dir, "std")] + [tu]
    p = subprocess.run(cmd, capture_output=True, text=True)
    return rel, p.returncode, p.stdout + p.stderr


def compile_alone(cxx, source_dir, tmp, layer, rel):
    tu = os.path.join(tmp, rel.replace("/", "_") + ".cpp")
    with open(tu, "w") as f:
        f.write("#include <%s>\n" % rel)
        f.write("#include <%s>\n" % rel)  # a second time: the include guard holds
        f.write("#if !defined(unix) || !defined(linux)\n")
        f.write('#error "%s leaves the macros unix and linux undefined"\n' % rel)
        f.write("#endif\n")
    cmd = [cxx, "-std=gnu++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror"]
    cmd += ["-I" + d for d in include_dirs(source_dir, layer)] + [tu]
    p = subprocess.run(cmd, capture_output=True, text=True)
    return rel, p.returncode, p.stdout + p.stderr


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--source-dir", required=True)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()

    headers = find_headers(args.source_dir)
    if not headers:
        print("no public headers found under %s/library" % args.source_dir)
        return 1
    faults = []
    for layer, rel, path in headers:
        if rel not in UNBRACKETED:
            with open(path, encoding="utf-8") as f:
                faults += bracket_faults("library/%s/include/%s" % (layer, rel), f.read())
    for f in faults:
        print("bracket: " + f)

    compiled = [(layer, rel) for layer, rel, _ in headers if rel not in UNBRACKETED - {"kelp/kelp.hpp"}]
    examples = []
    for layer, rel, path in headers:
        with open(path, encoding="utf-8") as f:
            example = opening_example(f.read())
        if example:
            examples.append((layer, rel, example))
    failed = 0
    failed_examples = 0
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(compile_alone, args.cxx, args.source_dir, tmp, layer, rel) for layer, rel in compiled]
        example_jobs = [pool.submit(compile_example, args.cxx, args.source_dir, tmp, layer, rel, example)
                        for layer, rel, example in examples]
        for job in jobs:
            rel, rc, output = job.result()
            if rc != 0:
                failed += 1
                print("compile: %s does not compile on its own as gnu++20:\n%s" % (rel, output))
        for job in example_jobs:
            rel, rc, output = job.result()
            if rc != 0 and rel not in EXAMPLE_PENDING:
                failed_examples += 1
                print("example: the opening example of %s does not compile:\n%s" % (rel, output))
            elif rc == 0 and rel in EXAMPLE_PENDING:
                failed_examples += 1
                print("example: the opening example of %s compiles now: take it off EXAMPLE_PENDING" % rel)

    print("%d headers: %d bracket faults, %d compiled alone with %s, %d failed; "
          "%d opening examples (%d pending), %d faults"
          % (len(headers), len(faults), len(compiled), args.cxx, failed, len(examples), len(EXAMPLE_PENDING),
             failed_examples))
    return 1 if faults or failed or failed_examples else 0


if __name__ == "__main__":
    sys.exit(main())
