#!/usr/bin/env python3
"""docs/headers.md: every public name a program spells, with its header.

The index is generated from the public headers: the names declared at
namespace scope (classes, structures, enumerations, aliases, functions,
constants) outside the `detail` namespaces and the private platform layer
(`kelp::sys`), and the KELP_ macros a program uses. Trait specialisations,
forward declarations and members are left out (members are on each type's
page under docs/). A header under a module's detail/ folder that opens with
`// Part of <kelp/...>` holds a piece of that public header (split off so
that headers include one another only downward): its names are listed under
the public header.

    headers_index.py SOURCE_DIR           # fails when docs/headers.md is stale
    headers_index.py SOURCE_DIR --write   # writes it
"""

import collections
import difflib
import os
import re
import sys

NAMESPACE_OPEN = re.compile(r"^namespace\s+([\w:]+)\s*\{")
NAMESPACE_CLOSE = re.compile(r"^\}\s*//\s*namespace")
TYPE = re.compile(r"^(?:template\s*<.*>\s*)?(class|struct|union|enum class|enum)\s+"
                  r"(?:KELP_API\s+|\[\[[^\]]*\]\]\s+)*(\w+)\s*(.?)")
USING_DECL = re.compile(r"^using\s+(?:::)?([\w:]+)::(\w+)\s*;")
ALIAS = re.compile(r"^(?:template\s*<.*>\s*)?using\s+(\w+)\s*=")
CONSTANT = re.compile(r"^(?:KELP_API\s+)?(?:inline\s+|extern\s+)?(?:constexpr|const)\s+[\w:<>, ]+?\s(\w+)\s*(?:=|\{|;)")
FUNCTION = re.compile(r"^(?:template\s*<.*>\s*)?(?:\[\[\w+\]\]\s*|KELP_API\s+|KELP_ALWAYS_INLINE\s+|inline\s+|"
                      r"constexpr\s+|consteval\s+|static\s+|extern\s+)*[\w:<>,*& ]+?[\s*&](\w+)\s*\(")
MACRO = re.compile(r"^#define\s+(KELP_\w+)")
# Macros of the build's own configuration, not for programs.
INTERNAL_MACROS = re.compile(r"^KELP_(API|ALWAYS_INLINE|MAY_PANIC|LIFETIMEBOUND|OWNER|POINTER|CALLER_\w+|"
                             r"HAS_\w+|CLANG|GSL_\w+|INT_INFO|TRY_CAT|FMT_TRY|\w+_)$")
KINDS = {"class": "class", "struct": "struct", "union": "union", "enum class": "enum", "enum": "enum"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return [line.split("//", 1)[0].rstrip() if not NAMESPACE_CLOSE.match(line) else line
            for line in text.splitlines()]


def public(ns):
    parts = ns.split("::")
    return parts[0] == "kelp" and "detail" not in parts and (len(parts) < 2 or parts[1] != "sys")


def without_literals(line):
    """The line without its string and character literals (format strings hold braces)."""
    return re.sub(r'"(?:[^"\\]|\\.)*"|\'(?:[^\'\\]|\\.)*\'', '""', line)


def names_of(path):
    """[(qualified name, kind)] declared at namespace scope in the header."""
    out = []
    blocks = []  # one entry per open brace: the namespace it opens, or None
    with open(path, encoding="utf-8") as f:
        lines = strip_comments(f.read())
    pending_template = ""
    for line in lines:
        code = without_literals(line)
        at_namespace_scope = not blocks or blocks[-1] is not None
        stack = [b for b in blocks if b is not None]
        m = NAMESPACE_OPEN.match(code)
        if m:
            blocks.append(m.group(1))
            blocks.extend([None] * (code.count("{") - 1 - code.count("}")))
            continue
        for ch in code:
            if ch == "{":
                blocks.append(None)
            elif ch == "}" and blocks:
                blocks.pop()
        m = MACRO.match(line)
        if m:
            if not INTERNAL_MACROS.match(m.group(1)):
                out.append((m.group(1), "macro"))
            continue
        if (not at_namespace_scope or not stack or not line or line[0].isspace() or line.startswith("#")
                or line.startswith("}")):
            pending_template = ""
            continue
        ns = "::".join(stack)
        if not public(ns):
            continue
        if re.match(r"^template\s*<.*>\s*$", line):
            pending_template = line + " "
            continue
        decl = re.sub(r"\bKELP_[A-Z_]+\s+", "", pending_template + line)
        pending_template = ""
        if decl.startswith("template <>") or decl.startswith("template<>"):
            continue  # a specialisation
        m = TYPE.match(decl)
        if m:
            if m.group(3) == ";" and decl.startswith("template"):
                # A class template only declared: a customisation point (the
                # formatting traits), or one defined further on.
                out.append((ns + "::" + m.group(2), "trait"))
                continue
            if m.group(3) in (";", "<"):
                continue  # a forward declaration or a partial specialisation
            out.append((ns + "::" + m.group(2), KINDS[m.group(1)]))
            continue
        m = USING_DECL.match(decl)
        if m:
            target = m.group(1) + "::" + m.group(2)
            if not target.startswith("kelp::"):
                target = ns + "::" + target
            out.append((ns + "::" + m.group(2), "using " + target))
            continue
        m = ALIAS.match(decl)
        if m:
            out.append((ns + "::" + m.group(1), "alias"))
            continue
        m = re.search(r'operator""\s*(\w+)\s*\(', decl)
        if m:
            out.append((ns + "::operator\"\"" + m.group(1), "literal"))
            continue
        if decl.startswith("friend") or "operator" in decl.split("(")[0]:
            continue
        m = FUNCTION.match(decl)
        if m and m.group(1) not in ("if", "return", "sizeof", "decltype", "static_assert", "noexcept"):
            out.append((ns + "::" + m.group(1), "function"))
            continue
        m = CONSTANT.match(decl)
        if m:
            out.append((ns + "::" + m.group(1), "constant"))
    return out


def headers(source_dir):
    result = []
    library = os.path.join(source_dir, "library")
    for layer in sorted(os.listdir(library)):
        inc = os.path.join(library, layer, "include")
        for root, _, files in os.walk(os.path.join(inc, "kelp")):
            for f in sorted(files):
                path = os.path.join(root, f)
                rel = os.path.relpath(path, inc)
                if f.endswith(".hpp") and not rel.startswith("kelp/detail/"):
                    result.append((rel, path))
    return sorted(result)


PART_OF = re.compile(r"^// Part of <(kelp/[\w/]+\.hpp)>")


def listed_under(rel, path):
    """The header a program includes for the names of `rel`."""
    with open(path, encoding="utf-8") as f:
        m = PART_OF.match(f.readline())
    return m.group(1) if m and "/detail/" in rel else rel


def generate(source_dir):
    where = collections.OrderedDict()
    for rel, path in headers(source_dir):
        rel = listed_under(rel, path)
        for name, kind in names_of(path):
            entry = where.setdefault(name, [kind, []])
            if entry[0] == "trait" and kind != "trait":
                entry[0] = kind  # declared first, defined here
            if rel not in entry[1]:
                entry[1].append(rel)
    # A name brought into a namespace by a using-declaration is listed there,
    # with the kind and the headers of what it names.
    for name, entry in list(where.items()):
        if entry[0].startswith("using "):
            target = where.pop(entry[0][len("using "):], None)
            if target is None:
                entry[0] = "alias"
            else:
                entry[0] = target[0]
                entry[1] = target[1] + [r for r in entry[1] if r not in target[1]]
    by_ns = collections.defaultdict(list)
    for name, (kind, rels) in where.items():
        ns = "macros" if kind == "macro" else name.rsplit("::", 1)[0]
        by_ns[ns].append((name, kind, rels))
    out = ["# Names and their headers\n",
           "\n",
           "Every public name declared at namespace scope, with the header that declares it (a name declared in\n",
           "several headers, such as an overloaded function, lists each). `<kelp/kelp.hpp>` includes them all.\n",
           "Members are described on the module pages: [fmt](fmt.md), [format templates](format.md),\n",
           "[text](text.md), [memory](memory.md), [option and result](option_result.md), [io](io.md),\n",
           "[ffi](ffi.md), [path](path.md), [fs](fs.md), [time](time.md), [net](net.md).\n",
           "\n",
           "This page is generated by `python3 tools/checks/headers_index.py . --write`; the test suite fails when\n",
           "it no longer matches the headers.\n"]
    for ns in sorted(by_ns, key=lambda n: (n == "macros", n)):
        out.append("\n## %s\n\n| name | kind | header |\n| --- | --- | --- |\n" % (ns if ns == "macros" else "`%s`" % ns))
        for name, kind, rels in sorted(by_ns[ns], key=lambda e: e[0].lower()):
            short = name if kind == "macro" else name.rsplit("::", 1)[1]
            out.append("| `%s` | %s | %s |\n" % (short, kind, ", ".join("`<%s>`" % r for r in rels)))
    return "".join(out)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    source_dir = sys.argv[1]
    target = os.path.join(source_dir, "docs", "headers.md")
    text = generate(source_dir)
    if "--write" in sys.argv[2:]:
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    with open(target, encoding="utf-8") as f:
        have = f.read()
    if have != text:
        print("docs/headers.md does not match the headers; run `python3 tools/checks/headers_index.py . --write`:")
        sys.stdout.writelines(difflib.unified_diff(have.splitlines(True), text.splitlines(True),
                                                   "docs/headers.md", "generated"))
        return 1
    # Every header a page of docs/ or the README names exists.
    known = {rel for rel, _ in headers(source_dir)} | {"kelp/kelp.hpp"}
    faults = 0
    pages = [os.path.join(source_dir, "README.md")] + sorted(
        os.path.join(source_dir, "docs", f) for f in os.listdir(os.path.join(source_dir, "docs")) if f.endswith(".md"))
    for page in pages:
        with open(page, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                for h in re.findall(r"<(kelp/[\w/]+\.hpp)>", line):
                    if h not in known and not os.path.exists(os.path.join(source_dir, "library", "core", "include", h)):
                        print("%s:%d: names <%s>, which is not a public header" % (os.path.relpath(page, source_dir), n, h))
                        faults += 1
    if faults:
        return 1
    print("docs/headers.md matches the headers, and every header the pages name exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
