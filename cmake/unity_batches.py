#!/usr/bin/env python3
"""Groups the sources of one test program into unity batches.

Usage: unity_batches.py MAX_FILES MAX_LINES SOURCE...

Prints one batch a line, its sources separated by spaces, in the order they
are to be included. Two sources share a batch only when the names they
declare at namespace scope (helpers, constants, types, aliases, macros,
unscoped enumerators) are disjoint, so that no file-local helper has to be
renamed for the batch to compile; sources with using-directives come last
in their batch, and only beside sources with the same directives, so that a
directive never reaches a file that did not ask for it. The grouping is
first fit in path order: stable while files keep their names.
"""

import os
import re
import sys

TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<id>[A-Za-z_]\w*)
      | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
      | (?P<punct>::|->|\.\.\.|<<=|>>=|[-+*/%&|^!=<>]=|&&|\|\||<<|>>|\+\+|--|.)""",
    re.VERBOSE | re.DOTALL,
)

# Macros that define test cases, not names a helper could collide with.
TEST_MACROS = re.compile(r"^[A-Z][A-Z0-9_]*$")
GTEST_MACROS = re.compile(r"^(GTEST_\w*|TEST|TEST_F|TEST_P|TYPED_TEST\w*|INSTANTIATE_\w*|REGISTER_TYPED_TEST\w*|MATCHER\w*)$")
TYPE_KEYS = {"struct", "class", "union", "enum"}
SKIP_WORDS = {
    "const", "constexpr", "static", "inline", "extern", "volatile", "mutable", "thread_local",
    "unsigned", "signed", "long", "short", "int", "char", "bool", "float", "double", "void", "auto",
    "typename", "template", "noexcept", "override", "final", "operator", "decltype",
}


def strip(text):
    """Removes comments, string and character literals; returns the code
    and the macro names #defined (include guards are not used here)."""
    out = []
    macros = set()
    i = 0
    n = len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, continued by backslashes.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                if k > 0 and text[k - 1] == "\\":
                    j = k + 1
                    continue
                break
            m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", text[i:k])
            if m:
                macros.add(m.group(1))
            out.append("\n")
            i = k + 1
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
            continue
        if text.startswith("/*", i):
            k = text.find("*/", i + 2)
            i = n if k < 0 else k + 2
            out.append(" ")
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', i + m.end())
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append(' "" ')
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(' "" ' if c == '"' else " 0 ")
            continue
        out.append(c)
        i += 1
    return "".join(out), macros


def tokens(code):
    for m in TOKEN.finditer(code):
        if m.lastgroup != "ws":
            yield m.group(0)


def strip_templates(stmt):
    """Drops `template <...>` heads and the contents of angle brackets that
    follow a name (template arguments), so that `=` and `(` inside them do
    not count."""
    out = []
    depth = 0
    prev = None
    for t in stmt:
        if t == "<" and (depth > 0 or (prev is not None and (prev == "template" or re.match(r"\w", prev)))):
            depth += 1
        elif t == ">" and depth > 0:
            depth -= 1
        elif t == ">>" and depth > 0:
            depth = max(0, depth - 2)
        elif depth == 0:
            out.append(t)
        prev = t
    return [t for t in out if t != "template"]


def last_identifier(stmt):
    for t in reversed(stmt):
        if re.match(r"^[A-Za-z_]\w*$", t) and t not in SKIP_WORDS:
            return t
    return None


def declared_name(stmt, has_body):
    """The name a namespace-scope statement declares, and its kind:
    ('name', x) for a definition, ('alias', (x, target)) for a using
    declaration or alias that may be repeated, None for nothing."""
    if not stmt:
        return None
    if stmt[0] == "using":
        if len(stmt) > 1 and stmt[1] == "namespace":
            return ("directive", " ".join(stmt[2:]))
        if "=" in stmt:
            k = stmt.index("=")
            return ("alias", (stmt[k - 1], " ".join(stmt[k + 1:])))
        return ("alias", (stmt[-1], " ".join(stmt[1:])))
    if stmt[0] == "namespace":
        if "=" in stmt:
            k = stmt.index("=")
            return ("alias", (stmt[k - 1], " ".join(stmt[k + 1:])))
        return None
    if stmt[0] == "typedef":
        return ("name", last_identifier(stmt))
    if stmt[0] in ("static_assert", "extern") and not has_body:
        return None
    s = strip_templates(stmt)
    if not s:
        return None
    # A type definition: `struct Name {`, `enum class Name : int {`.
    for k, t in enumerate(s):
        if t in TYPE_KEYS and "(" not in s[:k] and "=" not in s[:k]:
            rest = [x for x in s[k + 1:] if x not in ("class", "struct", "final", "alignas")]
            if has_body and rest and re.match(r"^[A-Za-z_]\w*$", rest[0]):
                return ("name", rest[0])
            if not has_body and len(s) == k + 2:
                return None  # a forward declaration
            break
    cut = len(s)
    for k, t in enumerate(s):
        if t in ("=", "(", "[", "{"):
            cut = k
            break
    head = s[:cut]
    if not head:
        return None
    if "operator" in head:
        return None
    name = last_identifier(head)
    if name is None or TEST_MACROS.match(name) and cut < len(s) and s[cut] == "(":
        return None
    if len(head) == 1 and cut < len(s) and s[cut] == "(":
        return None  # a macro call or constructor-style statement without a type
    return ("name", name)


def scan(path):
    """The names `path` declares at namespace scope, as (namespace, name)
    pairs (anonymous namespaces are transparent: their names are visible in
    the enclosing one), its aliases, using-directives and line count."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    code, macros = strip(text)
    names = {("#", m) for m in macros}
    aliases = {}
    alias_names = set()
    directives = set()
    scopes = []  # a namespace's name ("" when anonymous or a linkage block), None otherwise
    stmt = []
    enum_body = None
    pending_enum = None

    def here():
        return "::".join(x for x in scopes if x)

    macro = None  # the arguments of a declaring macro's call at namespace scope
    for t in tokens(code):
        at_ns = all(x is not None for x in scopes)
        if macro is not None:
            macro[1].append(t)
            if t == "(":
                macro[0] += 1
            elif t == ")":
                macro[0] -= 1
                if macro[0] == 0:
                    args = [a for a in macro[1] if re.match(r"^[A-Za-z_]\w*$", a)]
                    if args:
                        names.add((here(), args[0]))
                    macro = None
                    stmt = []
            continue
        if at_ns and len(stmt) == 1 and t == "(" and TEST_MACROS.match(stmt[0]) and not GTEST_MACROS.match(stmt[0]):
            # A project macro that declares its first argument (an enumeration
            # and its tables, say).
            macro = [1, []]
            continue
        if t == "{":
            if at_ns:
                kind = declared_name(stmt, True)
                ns_name = None
                if stmt and stmt[0] == "namespace":
                    ns_name = "".join(x for x in stmt[1:] if x != "inline")
                elif stmt and stmt[0] == "extern" and set(stmt[1:]) <= {'"'}:
                    ns_name = ""
                if ns_name is None and kind and kind[0] == "name" and kind[1]:
                    names.add((here(), kind[1]))
                # Unscoped enumerators land in the enclosing namespace.
                s = strip_templates(stmt)
                if s[:1] == ["enum"] and (len(s) < 2 or s[1] not in ("class", "struct")):
                    pending_enum = len(scopes)
                scopes.append(ns_name)
                stmt = []
            else:
                scopes.append(None)
            if pending_enum is not None and len(scopes) == pending_enum + 1:
                enum_body = []
            continue
        if t == "}":
            if enum_body is not None and len(scopes) == pending_enum + 1:
                expect = True
                depth = 0
                ns = "::".join(x for x in scopes[:-1] if x)
                for e in enum_body:
                    if e in ("(", "[", "{"):
                        depth += 1
                    elif e in (")", "]", "}"):
                        depth -= 1
                    elif depth == 0 and e == ",":
                        expect = True
                    elif expect and depth == 0 and re.match(r"^[A-Za-z_]\w*$", e):
                        names.add((ns, e))
                        expect = False
                enum_body = None
                pending_enum = None
            if scopes:
                scopes.pop()
            if all(x is not None for x in scopes):
                stmt = []
            continue
        if enum_body is not None:
            enum_body.append(t)
            continue
        if not at_ns:
            continue
        if t == ";":
            kind = declared_name(stmt, False)
            if kind:
                if kind[0] == "name" and kind[1]:
                    names.add((here(), kind[1]))
                elif kind[0] == "alias":
                    aliases[kind[1][0]] = kind[1][1]
                    alias_names.add((here(), kind[1][0]))
                elif kind[0] == "directive":
                    directives.add(kind[1])
            stmt = []
            continue
        stmt.append(t)
    bare = {n for _, n in names}
    for x in list(aliases):
        if x in bare:
            del aliases[x]
    return names, aliases, frozenset(directives), text.count("\n") + 1, alias_names


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def local_headers(path, seen, roots):
    """The quoted includes of `path` found beside it or under `roots` (the
    test folders' support headers and the project's headers),
    recursively."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for rel in INCLUDE.findall(text):
        for base in [os.path.dirname(path)] + roots:
            h = os.path.normpath(os.path.join(base, rel))
            if os.path.isfile(h):
                if h not in seen:
                    seen.add(h)
                    local_headers(h, seen, roots)
                break
    return seen


CACHE = {}


def declarations(path):
    """Maps each name declared by `path` and the support headers it
    includes to the file that declares it; aliases map to their target."""
    if path not in CACHE:
        CACHE[path] = scan(path)
    return CACHE[path]


def describe(path, roots, tests_root):
    """What a source brings into a batch: the names of the test files (the
    source and the test support headers it includes) and, with their
    namespaces, the names of the project headers it includes."""
    test_names = {}
    scoped = {}
    header_names = {}
    aliases = {}
    for f in [path] + sorted(local_headers(path, set(), roots)):
        n, a, d, lines, an = declarations(f)
        is_test = f == path or f.startswith(tests_root)
        for key in an:
            if is_test:
                scoped.setdefault(key, f)
        for ns, x in n:
            if is_test:
                test_names.setdefault(x, f)
                scoped.setdefault((ns, x), f)
            else:
                header_names.setdefault((ns, x), f)
        if is_test:
            for x, target in a.items():
                aliases.setdefault(x, target)
        if f == path:
            directives, count = d, lines
    for x in list(aliases):
        if x in test_names:
            del aliases[x]
    return {"names": test_names, "scoped": scoped, "headers": header_names, "aliases": aliases,
            "directives": directives, "lines": count}


def clash(mine, theirs):
    return any(theirs[k] != v for k, v in mine.items() if k in theirs)


def compatible(batch, item):
    for _, other in batch:
        if clash(item["names"], other["names"]):
            return False
        # A test file's helper beside a project name of the same namespace
        # makes the project name ambiguous in the files after it.
        if clash(item["scoped"], other["headers"]) or clash(other["scoped"], item["headers"]):
            return False
        if item["names"].keys() & other["aliases"].keys() or other["names"].keys() & item["aliases"].keys():
            return False
        if clash(item["aliases"], other["aliases"]):
            return False
        if item["directives"] and other["directives"] and item["directives"] != other["directives"]:
            return False
    return True


def main(argv):
    max_files = int(argv[1])
    max_lines = int(argv[2])
    sources = sorted(set(argv[3:]))
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    tests_root = os.path.join(top, "tests") + os.sep
    roots = [os.path.join(top, "src"), os.path.join(top, "tests", "cpp")]
    batches = []
    for path in sources:
        item = describe(path, roots, tests_root)
        for b in batches:
            if (len(b["files"]) < max_files and b["lines"] + item["lines"] <= max_lines
                    and compatible(b["files"], item)):
                b["files"].append((path, item))
                b["lines"] += item["lines"]
                break
        else:
            batches.append({"files": [(path, item)], "lines": item["lines"]})
    for b in batches:
        # Sources with using-directives last.
        files = sorted(b["files"], key=lambda f: bool(f[1]["directives"]))
        print(" ".join(f[0] for f in files))


if __name__ == "__main__":
    main(sys.argv)
