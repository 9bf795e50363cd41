#!/usr/bin/env python3
"""Tests of scripts/check-format on a small tree: a source in the format passes; a source out of
the format, a value discarded with the C cast (void) and a comment naming a source file that is
not in the tree fail naming the file and line; names of files that are there, of system headers,
and names in strings and in code pass."""

import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

GOOD = """// A value discarded the one way, a parameter list and a comment that says (void).
int Ticks(void);

void Drop() {
    static_cast<void>(Ticks()); // not (void)Ticks()
}
"""


class CheckFormatTest(unittest.TestCase):
    def run_on(self, source, extra=None):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = folder.name
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(TOP, "scripts", "check-format"), os.path.join(root, "scripts"))
        shutil.copy(os.path.join(TOP, ".clang-format"), root)
        with open(os.path.join(root, "Drop.cpp"), "w", encoding="utf-8") as handle:
            handle.write(source)
        for name, text in (extra or {}).items():
            with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                handle.write(text)
        subprocess.run(["git", "init", "-q", root], check=True)
        result = subprocess.run(["bash", os.path.join(root, "scripts", "check-format")],
                                capture_output=True, text=True, check=False)
        return result.returncode, result.stdout + result.stderr

    def test_a_source_in_the_format_passes(self):
        cases = [
            ("the plain source", GOOD),
            ("a comment naming the file itself, a system header and a file by its path",
             GOOD.replace("// not (void)Ticks()",
                          "// as Drop.cpp says, not <jpeglib.h> nor scripts/check-format.py")),
            ("a file named only in a string, and a name of the code",
             GOOD + '\nconst char* kGone = "// Gone.cpp";\nint Gone(int cpp);\n'),
        ]
        for name, source in cases:
            with self.subTest(name):
                code, output = self.run_on(source, extra={"scripts/check-format.py": ""})
                self.assertEqual(code, 0, output)

    def test_planted_faults_fail_naming_the_file(self):
        cases = [
            ("a source out of the format", GOOD.replace("    static_cast", "  static_cast"),
             "format differs: Drop.cpp"),
            ("a value discarded with (void)", GOOD.replace("static_cast<void>(Ticks());",
                                                           "(void)Ticks();"),
             "discards with (void): Drop.cpp:5:"),
            ("a discard of an expression in parentheses",
             GOOD.replace("static_cast<void>(Ticks());", "(void)(Ticks() + 1);"),
             "discards with (void): Drop.cpp:5:"),
            ("a comment naming a file that is gone",
             GOOD.replace("// not (void)Ticks()", "// as LGone.cpp does"),
             "a comment names a file that is not in the tree: Drop.cpp:5: LGone.cpp"),
            ("a block comment naming a path that is gone",
             GOOD.replace("int Ticks(void);",
                          "/* Ticks, as\n   scripts/Gone.h says. */\nint Ticks(void);"),
             "a comment names a file that is not in the tree: Drop.cpp:3: scripts/Gone.h"),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                code, output = self.run_on(source)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)


if __name__ == "__main__":
    unittest.main()
