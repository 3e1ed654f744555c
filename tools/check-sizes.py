#!/usr/bin/env python3
"""Lists the C++ files of a folder over a line limit and the functions whose
bodies are over a line limit, leaving out what an allow-list names.

  tools/check-sizes.py [--root DIR] [--allow FILE] [--max-file N]
                       [--max-function N] [FOLDER...]

A function's size is its body from the line of its opening brace to the line
of its closing brace. Functions are found by brace matching over the text with
comments, string and character literals and preprocessor lines blanked out,
which is enough for this project's code without a compiler: a brace at
namespace or class scope opens a function when what comes before it, since the
last ';', '{' or '}', holds a parameter list; braces of a constructor's
member initialisers, of default arguments and of initialised data are told
apart from a body. Lambdas and local classes count as part of the function
that holds them.

Allow-list lines (blank lines and lines starting with '#' are skipped):
  PATH  REASON...              a file that may be over the file limit
  PATH:NAME  REASON...         a function that may be over the function limit
NAME is the function as it is written before its parameter list, with its
class for an inline member (e.g. TcpBusServer::run, main). An entry without a
reason, or one that is no longer over its limit, is an error too, so the list
stays short and true.

Exit status 0 when nothing is over its limit but what the list allows.
"""
import argparse
import os
import re
import sys

HEADER_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
# A scope's keyword with no parameter list after it: 'namespace meter',
# 'class Foo : public QObject', 'enum class Kind : int', and also after a
# macro call written without a ';' (Q_DECLARE_METATYPE(X) namespace meter).
SCOPE_KEYWORDS = re.compile(r"(?:^|[\s)>])(namespace|class|struct|union|enum|extern)\b[^()]*$")
QUALIFIERS = ("const", "noexcept", "override", "final", "mutable", "try",
              "volatile", "&", "&&")


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by
    spaces; newlines stay, so line numbers stay."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:end - 1]) + '"')
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else c)
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


def depth_zero(head):
    """The head with everything inside (), <> of templates and [] dropped,
    so '=' of a default argument does not count."""
    out, depth = [], 0
    for ch in head:
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth = max(depth - 1, 0)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def function_name(head):
    """What is written before the parameter list: 'Class::name', 'main',
    'operator=='."""
    text = " ".join(head.split())
    text = re.sub(r"^(?:template\s*<[^{};]*?>\s*)+", "", text)
    m = re.search(r"((?:[A-Za-z_~][\w]*(?:<[^()]*?>)?\s*::\s*)*"
                  r"(?:operator\s*(?:\(\)|[^\s(]+)|~?[A-Za-z_]\w*))\s*\(", text)
    return re.sub(r"\s+", "", m.group(1)) if m else "?"


def classify(head, before):
    """What a brace opens when found where a function may start: 'scope',
    'function', 'data' or 'inner' (a brace within a head that goes on)."""
    h = " ".join(head.split())
    if h.count("(") > h.count(")"):
        return "inner"  # a brace inside a parameter list: a default argument
    if SCOPE_KEYWORDS.search(h):
        return "scope"
    if "(" not in h:
        return "data"
    flat = re.sub(r"operator\s*[^\s(]*", "operator", h)
    top = depth_zero(flat)
    if re.search(r"(?<![=!<>])=(?!=)", top):
        return "data"  # an initialised variable, even one of lambdas
    # A constructor's member initialisers: a brace right after a member's
    # name initialises it; a brace after ')' or '}' opens the body.
    if re.search(r"\)\s*(?:noexcept\s*)?:(?!:)", h) and (before.isalnum() or before in "_>"):
        return "inner"
    return "function"


def functions(text):
    """(name, first line, last line) of every function body in the text."""
    src = blank(text)
    found = []
    # Each entry: kind, and for scopes the class name for inline members.
    stack = []
    head_start = 0
    line = 1
    body_start = None  # (index in stack, line, name)
    i = 0
    while i < len(src):
        c = src[i]
        if c == "\n":
            line += 1
        elif c == "{":
            if body_start is not None or any(k == "data" for k, _ in stack):
                stack.append(("nested", None))
            else:
                head = src[head_start:i]
                before = head.rstrip()[-1:] or " "
                kind = classify(head, before)
                if kind == "function":
                    scope = [n for k, n in stack if k == "scope" and n]
                    name = function_name(head)
                    if scope and "::" not in name:
                        name = scope[-1] + "::" + name
                    body_start = (len(stack), line, name)
                    stack.append(("function", None))
                elif kind == "scope":
                    m = re.search(r"\b(?:class|struct|union)\s+"
                                 r"(?:\[\[[^\]]*\]\]\s*)?(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)",
                                 " ".join(head.split()))
                    stack.append(("scope", m.group(1) if m else None))
                    head_start = i + 1
                else:
                    stack.append((kind, None))
        elif c == "}":
            kind = stack.pop()[0] if stack else "scope"
            if body_start is not None and len(stack) == body_start[0]:
                found.append((body_start[2], body_start[1], line))
                body_start = None
                head_start = i + 1
            elif body_start is None and kind in ("scope", "data"):
                head_start = i + 1
        elif c == ";" and body_start is None and not any(k in ("data", "inner") for k, _ in stack):
            head_start = i + 1
        elif c == ":" and body_start is None and re.search(r"\b(public|private|protected|signals|slots)\s*$", src[head_start:i]):
            head_start = i + 1  # an access label is no part of the next head
        i += 1
    return found


def scan(root, folders, max_file, max_function):
    """(key, size, limit, where) of everything over its limit; the key is
    what the allow-list names."""
    over = []
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(HEADER_SUFFIXES):
                    continue
                path = os.path.join(dirpath, filename)
                rel = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
                if lines > max_file:
                    over.append((rel, lines, max_file, ""))
                for name, first, last in functions(text):
                    size = last - first + 1
                    if size > max_function:
                        over.append((f"{rel}:{name}", size, max_function, f" (line {first})"))
    return over


def read_allow(path):
    allowed, errors = {}, []
    if not path:
        return allowed, errors
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            parts = text.split(None, 1)
            if len(parts) < 2:
                errors.append(f"{path}:{number}: {parts[0]} has no reason")
                continue
            allowed[parts[0]] = parts[1]
    return allowed, errors


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="*", default=["src"])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--allow", help="allow-list file")
    parser.add_argument("--max-file", type=int, default=400)
    parser.add_argument("--max-function", type=int, default=60)
    args = parser.parse_args(argv)

    allowed, errors = read_allow(args.allow)
    over = scan(os.path.abspath(args.root), args.folders, args.max_file, args.max_function)
    seen = set()
    status = 1 if errors else 0
    for message in errors:
        print(message)
    for key, size, limit, where in over:
        if key in allowed:
            seen.add(key)
            print(f"allowed: {key}{where}: {size} lines, limit {limit}: {allowed[key]}")
        else:
            print(f"{key}{where}: {size} lines, limit {limit}")
            status = 1
    for key in sorted(set(allowed) - seen):
        print(f"{args.allow}: {key} is allowed but not over its limit; remove it")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
