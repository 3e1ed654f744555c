#!/usr/bin/env python3
"""The size checker's brace matching on the constructs that could fool it,
and its allow-list rules, run on small files in a temporary folder."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location(
    "check_sizes", os.path.join(HERE, "..", "..", "tools", "check-sizes.py"))
check_sizes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_sizes)


def body(lines):
    return "\n".join(f"    x += {i};" for i in range(lines))


class FunctionsFound(unittest.TestCase):
    # (what, source, expected (name, first line, last line) list)
    CASES = [
        ("free function", "int f(int a)\n{\n    return a;\n}\n", [("f", 2, 4)]),
        ("member defined outside", "void meter::A::run() const\n{\n}\n", [("meter::A::run", 2, 3)]),
        ("braces in comments and literals",
         "void f()\n{\n    // }\n    /* { */\n    s = \"}\";\n    c = '{';\n    r = R\"x(})x\";\n}\n",
         [("f", 2, 8)]),
        ("constructor with braced member initialisers",
         "A::A(int a) : m_a{a}, m_b{std::vector<int>{1, 2}}, m_c(a)\n{\n    go();\n}\n",
         [("A::A", 2, 4)]),
        ("constructor whose last initialiser is braced", "A::A() : m_a{1}\n{\n}\n", [("A::A", 2, 3)]),
        ("default argument with braces", "void f(X x = X{}, Y y = {})\n{\n}\n", [("f", 2, 3)]),
        ("initialised data is no function",
         "const std::array<Row, 2> kRows = {\n    Row{\"a\", [](int) { return 1; }},\n    Row{\"b\", nullptr},\n};\n",
         []),
        ("lambda inside counts for its function",
         "void f()\n{\n    auto g = [](int a) {\n        return a;\n    };\n}\n", [("f", 2, 6)]),
        ("inline members get their class",
         "namespace meter {\nclass A : public B\n{\n    Q_OBJECT\npublic:\n    int size() const { return 1; }\n"
         "private:\n    int m_x{0};\n    void run() override\n    {\n    }\n};\n}\n",
         [("A::size", 6, 6), ("A::run", 10, 11)]),
        ("macro without ';' before a namespace",
         "Q_DECLARE_METATYPE(X)\nnamespace meter {\nvoid f()\n{\n}\n}\n", [("f", 4, 5)]),
        ("operator and template",
         "template<typename T>\nbool operator==(const T& a, const T& b)\n{\n    return a.x == b.x;\n}\n",
         [("operator==", 3, 5)]),
        ("enum and preprocessor braces",
         "enum class K : int { A, B };\n#define M(x) { x }\nint f() noexcept\n{\n    return 0;\n}\n",
         [("f", 4, 6)]),
        ("digit separators", "int f()\n{\n    return 1'000'000;\n}\nint g()\n{\n}\n", [("f", 2, 4), ("g", 6, 7)]),
    ]

    def test_cases(self):
        for what, source, expected in self.CASES:
            with self.subTest(what):
                self.assertEqual(check_sizes.functions(source), expected)


class Scan(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        os.makedirs(os.path.join(self.root, "src", "a"))
        self.write("src/a/long.cpp", "void big()\n{\n" + body(8) + "\n}\nvoid small()\n{\n}\n")
        self.write("src/a/wide.h", "\n".join(["// line"] * 25) + "\n")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, rel, text):
        with open(os.path.join(self.root, rel), "w", encoding="utf-8") as f:
            f.write(text)

    def run_checker(self, allow=None):
        args = ["--root", self.root, "--max-file", "20", "--max-function", "6"]
        if allow is not None:
            self.write("allow.txt", allow)
            args += ["--allow", os.path.join(self.root, "allow.txt")]
        return check_sizes.main(args)

    def test_over_the_limits(self):
        over = check_sizes.scan(self.root, ["src"], 20, 6)
        self.assertEqual(sorted((key, size) for key, size, _, _ in over),
                         [("src/a/long.cpp:big", 10), ("src/a/wide.h", 25)])

    def test_allow_list(self):
        cases = [
            ("nothing allowed", None, 1),
            ("both allowed with reasons", "src/a/long.cpp:big  a table\nsrc/a/wide.h  generated\n", 0),
            ("one left over", "src/a/wide.h  generated\n", 1),
            ("an entry without a reason", "src/a/long.cpp:big\nsrc/a/wide.h  generated\n", 1),
            ("an entry no longer over", "src/a/long.cpp:big  a\nsrc/a/wide.h  b\nsrc/a/long.cpp:small  c\n", 1),
        ]
        for what, allow, status in cases:
            with self.subTest(what):
                self.assertEqual(self.run_checker(allow), status)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
