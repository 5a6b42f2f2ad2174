#!/usr/bin/env python3
"""Packs a target's sources into unity batches whose files cannot collide.

    unity_groups.py BATCH_SIZE SOURCE_ROOT LIST_FILE OUT_DIR

LIST_FILE holds "TARGET<TAB>SOURCE" lines. Writes each batch of two or more
sources as OUT_DIR/TARGET/batch_N.cpp (rewritten only when it changes), and
prints "TARGET<TAB>batched<TAB>SOURCE" for a source compiled through a
batch, "TARGET<TAB>unity<TAB>FILE" for each batch file and
"TARGET<TAB>alone<TAB>SOURCE" for a source that compiles on its own: one
that defines macros (which would reach the sources after it in a batch) or
that fits no batch.

Sources compiled in one batch share one translation unit, so two of them
that declare the same name at namespace scope (a constant or helper in an
anonymous namespace, a static function, a test fixture) do not compile
together; a name brought in by the same using-declaration (or namespace
alias, or type alias spelt alike) in the same namespace may repeat. Each
source's namespace-scope names are read with a small
tokenizer (comments, strings and preprocessor lines removed); a using-
directive counts as declaring every name the headers below HEADER_ROOT
declare in that namespace. The reading errs towards seeing a collision:
sources are then only batched apart. Files keep their order, so a batch
holds neighbours, and each goes to the first open batch it fits.
"""

import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|::|\S")
KEYWORDS = {
    "alignas", "auto", "bool", "char", "const", "constexpr", "constinit", "consteval",
    "decltype", "double", "extern", "float", "inline", "int", "long", "noexcept",
    "operator", "return", "short", "signed", "static", "static_assert", "template",
    "thread_local", "typename", "unsigned", "void", "volatile", "requires", "explicit",
    "friend", "virtual", "override", "final", "mutable", "sizeof", "this", "nullptr",
    "true", "false", "new", "delete", "default",
}


def strip(text):
    """The text without comments, literals and preprocessor lines; and the
    macros it defines."""
    out = []
    defines = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                if k > 0 and text[k - 1] == "\\":
                    j = k + 1
                    continue
                break
            directive = text[i:k]
            m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", directive)
            if m:
                defines.append(m.group(1))
            out.append("\n")
            i = k + 1
            continue
        line_start = False
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
        elif text.startswith("/*", i):
            k = text.find("*/", i + 2)
            i = n if k < 0 else k + 2
            out.append(" ")
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            e = text.find(delim, k)
            i = n if e < 0 else e + len(delim)
            out.append('""')
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""' if c == '"' else "0")
        else:
            out.append(c)
            i += 1
    return "".join(out), defines


def scan(path):
    """(names, qualifiers, directives, defines, identifiers, aliases,
    using_at) of one file: the unqualified names it declares at namespace
    scope, the namespaces it opens and the names it uses as qualifiers, the
    namespaces it brings in with using-directives, its macros, every
    identifier it uses, its namespace aliases and using-declarations with
    what they name, and the namespace of each using-declaration."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            text, defines = strip(f.read())
    except OSError:
        return {}, set(), set(), [], set(), {}, {}  # a missing source fails in the compiler
    tokens = TOKEN.findall(text)
    # Names used as qualifiers ("X::"): a source that declares such a name
    # hides the namespace or class another source means. Only the first
    # name of a qualified name is looked up where the source stands (the Y
    # of "X::Y::" is looked up in X); a leading "::" names the global
    # namespace, which holds every source's file-scope names, so the X of
    # "::X::" counts.
    def nested(k):
        before = tokens[k - 2] if k > 1 else ""
        return (k > 1 and tokens[k - 1] == "::"
                and ((re.match(r"\w", before) is not None and before not in KEYWORDS)
                     or before == ">"))

    qualifiers = {tokens[k] for k in range(len(tokens) - 1)
                  if tokens[k + 1] == "::" and not nested(k)}
    names = {}  # name -> namespace path
    # namespace alias or using-declaration -> (namespace path, what it names)
    aliases = {}
    using_at = {}  # using-declared name -> namespace path
    namespaces = set()
    directives = set()
    stack = []  # "ns:<path>" or "other"
    path_ns = []
    statement = []

    def at_namespace_scope():
        return all(s.startswith("ns") for s in stack)

    def declare(tokens_):
        toks = list(tokens_)
        if not toks:
            return
        templated = toks[0] == "template"
        if templated:
            depth = 0
            for idx, t in enumerate(toks):
                if t == "<":
                    depth += 1
                elif t == ">":
                    depth -= 1
                    if depth == 0:
                        toks = toks[idx + 1:]
                        break
        if not toks:
            return
        if toks[0] == "using":
            if len(toks) > 2 and toks[1] == "namespace":
                directives.add(toks[-1] if toks[-1] != ";" else toks[-2])
            elif len(toks) > 2 and toks[2] == "=":
                if templated:
                    names[toks[1]] = "/".join(path_ns)
                else:
                    # A type alias may be declared again for the same type in
                    # the same namespace (an alias template may not):
                    # sources that spell one alias alike there can share a
                    # batch.
                    aliases[toks[1]] = ("/".join(path_ns), "= " + " ".join(toks[3:]))
            elif len(toks) > 1:
                # using-declaration: the last name of the qualified name. It
                # may be declared again for the same entity, in any
                # namespace, so sources that bring one name in from one
                # place can share a batch (as with namespace aliases).
                last = [t for t in toks if re.match(r"\w", t)]
                if last:
                    aliases[last[-1]] = ("", "using " + "".join(toks[1:]))
                    using_at[last[-1]] = "/".join(path_ns)
            return
        if toks[0] == "typedef":
            last = [t for t in toks if re.match(r"[A-Za-z_]", t)]
            if last:
                names[last[-1]] = "/".join(path_ns)
            return
        for idx, t in enumerate(toks):
            if t in ("struct", "class", "union", "enum"):
                rest = toks[idx + 1:]
                if rest and rest[0] in ("class", "struct"):
                    rest = rest[1:]
                while rest and rest[0] in ("alignas",):
                    rest = rest[1:]
                if rest and re.match(r"[A-Za-z_]", rest[0]) and (len(rest) < 2 or rest[1] != "::"):
                    names[rest[0]] = "/".join(path_ns)
                    return
                break
        # A function or a variable: the unqualified name before the first
        # "(", "=", "[", "{" or the end that sits at bracket depth 0.
        depth = 0
        prev = None
        prevprev = None
        before = None
        end = None
        for t in toks:
            if t in ("<",):
                depth += 1
            elif t in (">",) and depth > 0:
                depth -= 1
            elif depth == 0 and t in ("(", "=", "[", "{", ";", ":"):
                end = t
                break
            before, prevprev, prev = prevprev, prev, t
        member = prevprev == "." or (prevprev == ">" and before == "-")
        if (prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS
                and prevprev not in ("::", "~")  # not X::f or X::~X
                and not member):  # not the x.f(...) or p->f(...) of an expression
            if end == "(" and re.match(r"^[A-Z][A-Z0-9_]+$", prev):
                return  # TEST_F(...), INSTANTIATE_TEST_SUITE_P(...): macros
            names[prev] = "/".join(path_ns)

    i = 0
    n = len(tokens)
    while i < n:
        t = tokens[i]
        if at_namespace_scope():
            if t == "namespace":
                j = i + 1
                parts = []
                while j < n and tokens[j] not in ("{", ";", "="):
                    if tokens[j] not in ("::", "inline"):
                        parts.append(tokens[j])
                    j += 1
                if j < n and tokens[j] == "=":
                    k = j
                    while k < n and tokens[k] != ";":
                        k += 1
                    if parts:
                        # A namespace alias may be declared again for the
                        # same namespace: sources that alias one name to one
                        # namespace can share a batch.
                        aliases[parts[0]] = ("/".join(path_ns), "".join(tokens[j + 1:k]))
                    i = k + 1
                    statement = []
                    continue
                if j < n and tokens[j] == "{":
                    label = parts if parts else ["(anon)"]
                    for p in parts:
                        namespaces.add(p)
                    stack.append("ns:%d" % len(label))
                    path_ns.extend(label)
                    statement = []
                    i = j + 1
                    continue
            if t == "extern" and i + 2 < n and tokens[i + 1] == '""' and tokens[i + 2] == "{":
                stack.append("ns:0")
                statement = []
                i += 3
                continue
            if t == "{":
                declare(statement)
                statement = []
                stack.append("other")
                i += 1
                continue
            if t == ";":
                declare(statement)
                statement = []
                i += 1
                continue
            if t == "}":
                if stack:
                    s = stack.pop()
                    if s.startswith("ns:"):
                        for _ in range(int(s[3:])):
                            if path_ns:
                                path_ns.pop()
                statement = []
                i += 1
                continue
            statement.append(t)
            i += 1
            continue
        # Inside a body: only braces matter.
        if t == "{":
            stack.append("other")
        elif t == "}":
            if stack:
                stack.pop()
            if at_namespace_scope():
                # A function body or an initializer ended; a following ";"
                # ends an empty statement.
                statement = []
        i += 1
    idents = {t for t in tokens if t[0].isalpha() or t[0] == "_"}
    return names, namespaces | qualifiers, directives, defines, idents, aliases, using_at


def pack(size, info):
    """[(group, source)] for one target's [(source, names, qualifiers,
    imported, defines, identifiers, aliases)]."""
    # [members, names, qualifiers, imported: name -> namespaces, idents,
    #  aliases: name -> (scope, namespace)]
    batches = []
    out = []

    def clash(imported, bimp, idents):
        # A name that a using-directive of one source brings in, used by
        # another that brings it in from elsewhere or not at all, is
        # ambiguous there (or means something else).
        return any(name in idents and bimp.get(name) != spaces for name, spaces in imported.items())

    def alias_clash(aliases, names, qualifiers, other_aliases):
        # An alias meets a name declared on the other side, a qualifier
        # that the other side does not alias the same way, or an alias of
        # the same name for another namespace.
        return any(name in names or (name in qualifiers and other_aliases.get(name) != meaning)
                   or other_aliases.get(name, meaning) != meaning
                   for name, meaning in aliases.items())

    for src, own, qualifiers, imported, defines, idents, aliases in info:
        if defines:
            out.append(("alone", src))
            continue
        for idx, b in enumerate(batches):
            members, bnames, bquals, bimp, bidents, baliases = b
            if len(members) >= size:
                continue
            if (own & bnames or own & bquals or qualifiers & bnames or own & bimp.keys()
                    or imported.keys() & bnames or aliases.keys() & bimp.keys()
                    or imported.keys() & baliases.keys() or clash(imported, bimp, bidents)
                    or clash(bimp, imported, idents)
                    or alias_clash(aliases, bnames, bquals, baliases)
                    or alias_clash(baliases, own, qualifiers, aliases)):
                continue
            members.append(src)
            bnames |= own
            bquals |= qualifiers
            bidents |= idents
            baliases.update(aliases)
            for name, spaces in imported.items():
                bimp.setdefault(name, set()).update(spaces)
            out.append((str(idx), src))
            break
        else:
            batches.append([[src], set(own), set(qualifiers),
                            {name: set(spaces) for name, spaces in imported.items()}, set(idents),
                            dict(aliases)])
            out.append((str(len(batches) - 1), src))
    return out


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    size = max(1, int(sys.argv[1]))
    source_root = os.path.abspath(sys.argv[2])
    with open(sys.argv[3], encoding="utf-8") as f:
        entries = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    out_dir = sys.argv[4]
    # The names each namespace declares in the headers, for using-directives.
    by_namespace = {}
    for dirpath, dirnames, filenames in os.walk(source_root):
        dirnames[:] = sorted(d for d in dirnames if not d.startswith((".", "build")))
        for fn in sorted(filenames):
            if fn.endswith((".h", ".hpp")):
                found = scan(os.path.join(dirpath, fn))
                names = dict(found[0])
                names.update(found[6])
                for name, ns in names.items():
                    last = ns.split("/")[-1] if ns else ""
                    by_namespace.setdefault(last, set()).add(name)
    scanned = {}
    targets = {}
    for target, src in entries:
        if src not in scanned:
            names, qualifiers, directives, defines, idents, aliases, _ = scan(src)
            imported = {}
            for d in directives:
                for name in by_namespace.get(d, set()):
                    imported.setdefault(name, set()).add(d)
            scanned[src] = (src, set(names), qualifiers, imported, defines, idents, aliases)
        targets.setdefault(target, []).append(scanned[src])
    for target, info in targets.items():
        batches = {}
        for group, src in pack(size, info):
            if group == "alone":
                print("%s\talone\t%s" % (target, src))
            else:
                batches.setdefault(int(group), []).append(src)
        folder = os.path.join(out_dir, target)
        os.makedirs(folder, exist_ok=True)
        written = set()
        for number, members in sorted(batches.items()):
            if len(members) == 1:
                print("%s\talone\t%s" % (target, members[0]))
                continue
            # Included by their path from the repository root (an include
            # folder of every library): the batch holds no machine path and
            # caches from any work tree.
            lines = ["// Generated by cmake/unity_groups.py: one unity batch of %s.\n" % target]
            for src in members:
                lines.append('#include "%s"\n' % os.path.relpath(src, source_root))
                print("%s\tbatched\t%s" % (target, src))
            name = "batch_%d.cpp" % number
            write_if_changed(os.path.join(folder, name), "".join(lines))
            written.add(name)
            print("%s\tunity\t%s" % (target, os.path.join(folder, name)))
        for stale in os.listdir(folder):
            if stale not in written:
                os.remove(os.path.join(folder, stale))


if __name__ == "__main__":
    main()
