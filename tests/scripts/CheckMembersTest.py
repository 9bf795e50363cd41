#!/usr/bin/env python3
"""Tests of scripts/check-members on a small tree of two libraries whose objects the test
compiles itself, each case planting one fault or one thing that must not count as one; with
--build, also on the project's build tree."""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(TOP, "scripts", "check-members")
# The project's build tree, given by CTest after the build.
BUILD = None

TABLE = """# Architecture

## Targets and what they may use

| target | layer | folders | files | may use | third-party |
|---|---|---|---|---|---|
| `vp_low` | base | `low` | every file | — | — |
| `vp_high` | values | `high` | every file | `vp_low` | — |
"""

CMAKE = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
add_library(vp_low STATIC low/Clock.cpp)
target_include_directories(vp_low PUBLIC ${PROJECT_SOURCE_DIR})
add_library(vp_high STATIC high/Value.cpp)
target_include_directories(vp_high PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vp_high PUBLIC vp_low)
"""

CLOCK_H = """#pragma once
template <class T>
class Box {
public:
    T Get() const;
    T value{};
};
template <class T>
T Box<T>::Get() const { return value; }
class Clock {
public:
    int Ticks() const;
    int Later() const;
    int Twice() const { return 2 * Ticks(); }
    struct Reading {
        int Value() const;
    };
};
"""

FILES = {
    "docs/architecture.md": TABLE,
    "CMakeLists.txt": CMAKE,
    "low/Clock.h": CLOCK_H,
    "low/Clock.cpp": '#include "low/Clock.h"\n'
                     "int Clock::Ticks() const { return 1; }\n"
                     "int Clock::Later() const { return 2; }\n"
                     "int Clock::Reading::Value() const { return 3; }\n",
    "high/Value.h": '#pragma once\n#include "low/Clock.h"\nclass Value {\npublic:\n'
                    "    int Read() const;\n};\n",
    "high/Value.cpp": '#include "high/Value.h"\n'
                      "template class Box<int>;\n"
                      "int Value::Read() const {\n"
                      "    Clock clock;\n"
                      "    int (Clock::*twice)() const = &Clock::Twice;\n"
                      "    return (clock.*twice)() + Box<int>().Get();\n}\n",
}

OBJECTS = {"vp_low": ["low/Clock.cpp"], "vp_high": ["high/Value.cpp"]}


def run_check(root, build):
    result = subprocess.run([sys.executable, CHECK, "--root", root, "--build", build],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def run_with_allowances(root, build, allowances):
    """The check run in this process with its ALLOWED list replaced."""
    loader = importlib.machinery.SourceFileLoader("check_members", CHECK)
    spec = importlib.util.spec_from_loader("check_members", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    module.ALLOWED = allowances
    arguments = sys.argv
    sys.argv = [CHECK, "--root", root, "--build", build]
    output = io.StringIO()
    try:
        with contextlib.redirect_stdout(output):
            code = module.main()
    finally:
        sys.argv = arguments
    return code, output.getvalue()


# Clock::Later moved up into vp_high.
MOVED_UP = {
    "low/Clock.cpp": '#include "low/Clock.h"\nint Clock::Ticks() const { return 1; }\n'
                     "int Clock::Reading::Value() const { return 3; }\n",
    "high/Value.cpp": FILES["high/Value.cpp"] + "int Clock::Later() const { return 2; }\n",
}


class CheckMembersTest(unittest.TestCase):
    def make_tree(self, changes, objects=None):
        files = dict(FILES)
        files.update(changes)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = folder.name
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write(text)
        # The objects where CMake puts them: <folder>/CMakeFiles/<target>.dir/<source>.o.
        build = os.path.join(root, "build")
        for target, sources in (OBJECTS if objects is None else objects).items():
            for source in sources:
                folder_of = os.path.dirname(source)
                out = os.path.join(build, folder_of, "CMakeFiles", f"{target}.dir",
                                   os.path.basename(source) + ".o")
                os.makedirs(os.path.dirname(out), exist_ok=True)
                subprocess.run([os.environ.get("CXX", "c++"), "-std=c++20", "-O0", "-I", root,
                                "-c", os.path.join(root, source), "-o", out], check=True)
        return root, build

    def test_members_in_their_classes_libraries_pass(self):
        # Inline members and template instances used elsewhere are weak there and do not count.
        code, output = run_check(*self.make_tree({}))
        self.assertEqual(code, 0, output)
        self.assertIn("check-members: 4 member functions of 2 targets", output)

    def test_planted_faults_fail_naming_where(self):
        cases = [
            ("a member defined in the library above its class's", MOVED_UP,
             ["Clock::Later is defined in vp_high (high/Value.cpp:8), its class Clock in "
              "low/Clock.h of vp_low: define it in its class's library"]),
            ("an inline member defined in a header of the library above its class's",
             {"low/Clock.cpp": MOVED_UP["low/Clock.cpp"],
              "high/Value.h": FILES["high/Value.h"]
              + "inline int Clock::Later() const { return 2; }\n"},
             ["Clock::Later is defined in vp_high (high/Value.h:7), its class Clock in "
              "low/Clock.h of vp_low"]),
            ("a member of a nested class defined elsewhere",
             {"low/Clock.cpp": '#include "low/Clock.h"\nint Clock::Ticks() const { return 1; }\n'
                               "int Clock::Later() const { return 2; }\n",
              "high/Value.cpp": FILES["high/Value.cpp"]
              + "int Clock::Reading::Value() const { return 3; }\n"},
             ["Clock::Reading::Value is defined in vp_high (high/Value.cpp:8)", "its class Clock"]),
            ("a template's member defined in the library above its class's",
             {"low/Clock.h": CLOCK_H.replace("template <class T>\nT Box<T>::Get() const "
                                             "{ return value; }\n", ""),
              "high/Value.cpp": FILES["high/Value.cpp"].replace(
                  '#include "high/Value.h"\n', '#include "high/Value.h"\ntemplate <class T>\n'
                  "T Box<T>::Get() const { return value; }\n")},
             ["Box<T>::Get is defined in vp_high (high/Value.cpp:3), its class Box in "
              "low/Clock.h of vp_low"]),
            ("a member of the upper library defined below it",
             {"low/Clock.cpp": FILES["low/Clock.cpp"]
              + '#include "high/Value.h"\nint Value::Read() const { return 0; }\n',
              "high/Value.cpp": '#include "high/Value.h"\n'},
             ["Value::Read is defined in vp_low (low/Clock.cpp:6), its class Value in "
              "high/Value.h of vp_high"]),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, output = run_check(*self.make_tree(changes))
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_allowances_pass_what_they_name_and_fail_when_stale(self):
        cases = [
            ("the member allowed", MOVED_UP, {("Clock::Later", "vp_high"): "moving"}, 0,
             "(1 allowance(s) of ALLOWED used)"),
            ("its class allowed", MOVED_UP, {("Clock", "vp_high"): "moving"}, 0,
             "(1 allowance(s) of ALLOWED used)"),
            ("another member allowed", MOVED_UP, {("Clock::Ticks", "vp_high"): "moving"}, 1,
             "Clock::Later is defined in vp_high"),
            ("an allowance in another target", MOVED_UP, {("Clock::Later", "vp_low"): "moving"},
             1, "the allowance for Clock::Later in vp_low matches nothing"),
            ("an allowance that has landed", {}, {("Clock::Later", "vp_high"): "moving"}, 1,
             "the allowance for Clock::Later in vp_high matches nothing: take it off ALLOWED"),
        ]
        for name, changes, allowances, expected, text in cases:
            with self.subTest(name):
                code, output = run_with_allowances(*self.make_tree(changes), allowances)
                self.assertEqual(code, expected, output)
                self.assertIn(text, output)

    def test_an_unbuilt_tree_fails(self):
        code, output = run_check(*self.make_tree({}, objects={}))
        self.assertEqual(code, 1, output)
        self.assertIn("holds no objects of the table's targets: build it first", output)

    def test_the_project_defines_each_member_in_its_library(self):
        if not BUILD:
            self.skipTest("no build tree given (--build)")
        code, output = run_check(TOP, BUILD)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--build":
        BUILD = sys.argv[2]
        del sys.argv[1:3]
    unittest.main()
