#!/usr/bin/env python3
"""Tests of scripts/check-alone on a small unity build (CMake, Ninja and the real compiler, with a
precompiled header and a source that stands alone), each case planting a fault that the unity
build hides and a file-by-file build meets."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(TOP, "scripts", "check-alone")

CMAKE = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
set(CMAKE_UNITY_BUILD ON)
add_compile_options(-Wall -Werror -Wno-subobject-linkage)
add_library(parts STATIC parts/Names.cpp parts/Count.cpp parts/Alone.cpp)
set_source_files_properties(parts/Alone.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(parts PUBLIC ${PROJECT_SOURCE_DIR})
target_precompile_headers(parts PRIVATE parts/Common.h)
"""

FILES = {
    "CMakeLists.txt": CMAKE,
    "parts/Common.h": "#pragma once\n#include <cstddef>\n",
    "parts/Holder.h": "#pragma once\nstruct Holder {\n    int held;\n};\n",
    "parts/Names.cpp": '#include "parts/Holder.h"\n\n#include <string>\n\n'
                       'std::string Name() { return "a"; }\n',
    "parts/Count.cpp": "#include <string>\n\n"
                       "std::size_t Count(const std::string& text) { return text.size(); }\n",
    "parts/Alone.cpp": "int Alone() { return 1; }\n",
}


class CheckAloneTest(unittest.TestCase):
    def built_tree(self, changes):
        """The fixture with `changes`, configured and built; its build folder."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for path, text in {**FILES, **changes}.items():
            full = pathlib.Path(folder.name, path)
            full.parent.mkdir(parents=True, exist_ok=True)
            full.write_text(text, encoding="utf-8")
        build = os.path.join(folder.name, "build")
        steps = [["-S", folder.name, "-B", build, "-G", "Ninja",
                  "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"], ["--build", build]]
        for step in steps:
            result = subprocess.run(["cmake", *step], capture_output=True, text=True,
                                    env={**os.environ, "CXXFLAGS": ""}, check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return build

    def test_faults_a_unity_build_hides(self):
        cases = [
            ("every file includes what it uses", {}, 0,
             ["check-alone: 2 sources of unity batches compile on their own"]),
            ("a name that only a neighbour in the batch includes",
             {"parts/Count.cpp": "std::size_t Count(const std::string& text) "
                                 "{ return text.size(); }\n"}, 1,
             ["error: 'string' in namespace 'std' does not name a type",
              "parts/Count.cpp does not compile on its own",
              "check-alone: 1 of 2 sources do not compile on their own"]),
            ("a header's class holding a type of no linkage, which only the option of the unity "
             "build lets pass",
             {"parts/Holder.h": "#pragma once\nnamespace {\nstruct Hidden {};\n}\n"
                                "struct Holder {\n    Hidden held;\n};\n"}, 1,
             ["parts/Names.cpp does not compile on its own"]),
        ]
        for name, changes, expected_code, expected in cases:
            with self.subTest(name):
                build = self.built_tree(changes)
                result = subprocess.run([sys.executable, CHECK, "--build", build],
                                        capture_output=True, text=True, check=False)
                output = result.stdout + result.stderr
                self.assertEqual(result.returncode, expected_code, output)
                for text in expected:
                    self.assertIn(text, output.replace("\u2018", "'").replace("\u2019", "'"))
                self.assertNotIn("Alone.cpp", output)

    def test_since_a_commit_only_what_differs_or_reaches_what_differs(self):
        build = self.built_tree({})
        root = os.path.dirname(build)

        def git(*words):
            subprocess.run(["git", "-C", root, "-c", "user.name=t", "-c", "user.email=t@t",
                            *words], capture_output=True, check=True)

        def check(since):
            result = subprocess.run([sys.executable, CHECK, "--build", build, "--root", root,
                                     "--since", since], capture_output=True, text=True,
                                    check=False)
            return result.returncode, result.stdout + result.stderr

        git("init", "-q")
        git("add", "CMakeLists.txt", "parts")
        git("commit", "-q", "-m", "tree")
        cases = [
            ("nothing differs", {}, 0,
             "check-alone: 0 sources of unity batches compile on their own (of 2"),
            ("a source differs", {"parts/Count.cpp": FILES["parts/Count.cpp"] + "// more\n"}, 0,
             "check-alone: 1 sources of unity batches compile on their own (of 2"),
            ("a header that a source reaches differs, and breaks it",
             {"parts/Holder.h": "#pragma once\nnamespace {\nstruct Hidden {};\n}\n"
                                "struct Holder {\n    Hidden held;\n};\n"}, 1,
             "check-alone: 1 of 1 sources do not compile on their own"),
            ("a commit git cannot read", None, 0, "git cannot compare with"),
        ]
        for name, changes, expected_code, expected in cases:
            with self.subTest(name):
                git("checkout", "-q", "--", ".")
                for path, text in (changes or {}).items():
                    with open(os.path.join(root, path), "w", encoding="utf-8") as handle:
                        handle.write(text)
                code, output = check("HEAD" if changes is not None else "no-such-commit")
                self.assertEqual(code, expected_code, output)
                self.assertIn(expected, output)

    def test_a_build_without_batches_fails(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        with open(os.path.join(folder.name, "compile_commands.json"), "w",
                  encoding="utf-8") as handle:
            handle.write("[]")
        result = subprocess.run([sys.executable, CHECK, "--build", folder.name],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 2, result.stdout)
        self.assertIn("has no sources in unity batches", result.stdout)


if __name__ == "__main__":
    unittest.main()
