#!/usr/bin/env python3
"""Tests of scripts/check-deps on a small tree of two libraries and a test program, each case
planting one fault, and on the project's own tree."""

import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(TOP, "scripts", "check-deps")

TABLE = """# Architecture

## Targets and what they may use

| target | layer | folders | files | may use | third-party |
|---|---|---|---|---|---|
| `vp_low` | base | `low` | `Clock`, `Text` | — | `ZLIB::ZLIB` (private) |
| `vp_high` | values | `high` | every file | `vp_low` | — |
| `vp_later` | subsystems | `later` | to come | `vp_high` | — |

Text after the table.
"""

CMAKE = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
add_library(vp_low STATIC low/Clock.cpp low/Text.cpp)
target_include_directories(vp_low PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vp_low PRIVATE ZLIB::ZLIB) # zlib's crc32
add_library(vp_high STATIC high/Value.cpp)
target_include_directories(vp_high PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vp_high PUBLIC vp_low)
add_executable(high_tests tests/ValueTest.cpp)
target_link_libraries(high_tests PRIVATE vp_high GTest::gtest)
"""

FILES = {
    "docs/architecture.md": TABLE,
    "CMakeLists.txt": CMAKE,
    "low/Clock.h": "#pragma once\nint Ticks();\n",
    "low/Clock.cpp": '#include "low/Clock.h"\n\n#include <zlib.h>\n\n#include <vector>\n\n'
                     'int Ticks() { return 0; }\n',
    "low/Text.h": '#pragma once\n#include "low/Clock.h"\n',
    "low/Text.cpp": '#include "low/Text.h"\n',
    "high/Value.h": '#pragma once\n\n#include "low/Text.h"\n',
    "high/Value.cpp": '#include "high/Value.h"\n#include "Value.h"\n',
    "tests/Fixture.h": '#pragma once\n#include "high/Value.h"\n',
    "tests/ValueTest.cpp": '#include "tests/Fixture.h"\n',
    "scripts/ignored.h": '#include "nowhere.h"\n',
}


# The fixture as a tree the compiler builds: the two libraries, an internal header of each, and
# the test program.
BUILT_TABLE = """# Architecture

## Targets and what they may use

| target | layer | folders | files | may use | third-party |
|---|---|---|---|---|---|
| `vp_low` | base | `low` | every file | — | — |
| `vp_high` | values | `high` | every file | `vp_low` | — |
"""

BUILT_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
add_library(vp_low STATIC low/Clock.cpp low/Text.cpp)
target_include_directories(vp_low PUBLIC ${PROJECT_SOURCE_DIR})
add_library(vp_high STATIC high/Value.cpp)
target_include_directories(vp_high PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vp_high PUBLIC vp_low)
add_executable(high_tests tests/ValueTest.cpp)
target_link_libraries(high_tests PRIVATE vp_high)
"""

BUILT_FILES = {
    "docs/architecture.md": BUILT_TABLE,
    "CMakeLists.txt": BUILT_CMAKE,
    "low/Clock.h": "#pragma once\nint Ticks();\n",
    "low/ClockInternal.h": "#pragma once\ninline int ticksSoFar = 0;\n",
    "low/Clock.cpp": '#include "low/Clock.h"\n#include "low/ClockInternal.h"\n\n#include <vector>\n\n'
                     "int Ticks() { return ticksSoFar; }\n",
    "low/Text.h": '#pragma once\n#include "low/Clock.h"\n',
    "low/Text.cpp": '#include "low/Text.h"\nint text;\n',
    "high/Value.h": '#pragma once\n\n#include "low/Text.h"\nint value();\n',
    "high/ValueInternal.h": "#pragma once\ninline int valueSoFar = 0;\n",
    "high/Value.cpp": '#include "high/Value.h"\n#include "high/ValueInternal.h"\n'
                      "int value() { return valueSoFar; }\n",
    "tests/Fixture.h": '#pragma once\n#include "high/Value.h"\n',
    "tests/ValueTest.cpp": '#include "tests/Fixture.h"\nint main() { return value(); }\n',
}


def run_check(root, build=None):
    command = [sys.executable, CHECK, "--root", root] + (["--build", build] if build else [])
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


class CheckDepsTest(unittest.TestCase):
    def make_tree(self, changes):
        files = dict(FILES)
        files.update(changes)
        return self.write_tree(files)

    def write_tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for path, text in files.items():
            if text is None:
                continue
            full = os.path.join(folder.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write(text)
        return folder.name

    def test_a_tree_as_the_table_says_passes(self):
        code, output = run_check(self.make_tree({}))
        self.assertEqual(code, 0, output)

    def test_planted_faults_fail_naming_where(self):
        cases = [
            ("an include against the table's direction",
             {"low/Text.cpp": '#include "low/Text.h"\n\n#include "high/Value.h"\n'},
             ['low/Text.cpp:3: includes "high/Value.h" of vp_high, which vp_low may not use']),
            ("a library including a test header",
             {"high/Value.cpp": '#include "high/Value.h"\n#include "tests/Fixture.h"\n'},
             ['high/Value.cpp:2: includes "tests/Fixture.h" of the tests']),
            ("a test header using a library its program does not link",
             {"tests/Fixture.h": '#pragma once\n#include "high/Value.h"\n#include "low/Clock.h"\n'},
             ['tests/Fixture.h:3: includes "low/Clock.h" of vp_low, which high_tests does not '
              'link (included by tests/ValueTest.cpp)']),
            ("an include of no file",
             {"low/Clock.cpp": '#include "low/Clock.h"\n#include "low/Gone.h"\n'},
             ['low/Clock.cpp:2: includes "low/Gone.h", which names no file']),
            ("an angle-bracket include against the table's direction",
             {"low/Text.cpp": '#include "low/Text.h"\n\n#include <high/Value.h>\n'},
             ['low/Text.cpp:3: includes <high/Value.h> of vp_high, which vp_low may not use']),
            ("an angle-bracket include of no file of a project folder",
             {"low/Clock.cpp": '#include "low/Clock.h"\n#include <low/Gone.h>\n'},
             ['low/Clock.cpp:2: includes <low/Gone.h>, which names no file']),
            ("a test header's angle-bracket include of a library its program does not link",
             {"tests/Fixture.h": '#pragma once\n#include "high/Value.h"\n#include <low/Clock.h>\n'},
             ['tests/Fixture.h:3: includes <low/Clock.h> of vp_low, which high_tests does not '
              'link (included by tests/ValueTest.cpp)']),
            ("an include of a target's folder inside another target's folder",
             {"docs/architecture.md": TABLE.replace("| `low` | `Clock`, `Text` |",
                                                    "| `low`, `high/sub` | `Clock`, `Text`, `Sub` |"),
              "high/sub/Sub.h": "#pragma once\n",
              "low/Text.cpp": '#include "low/Text.h"\n\n#include "high/sub/Sub.h"\n'},
             ["vp_low's folder high/sub lies inside high, a folder of vp_high",
              'low/Text.cpp:3: includes "high/sub/Sub.h" of vp_low, whose folder high/sub lies '
              'inside high, a folder of vp_high']),
            ("a link the table does not list",
             {"CMakeLists.txt": CMAKE + "target_link_libraries(vp_low PUBLIC vp_high)\n"},
             ["vp_low links vp_high, which its row (docs/architecture.md:7) does not list"]),
            ("a circle in the table",
             {"docs/architecture.md": TABLE.replace("`Text` | — |", "`Text` | `vp_high` |")},
             ["vp_low may use only targets above it in the table, and vp_high comes below it"]),
            ("a link the table lists and CMake lacks",
             {"CMakeLists.txt": CMAKE.replace("target_link_libraries(vp_high PUBLIC vp_low)\n",
                                              "")},
             ["vp_high may use vp_low, and its CMakeLists.txt does not link it"]),
            ("a third-party library in the table's other visibility",
             {"CMakeLists.txt": CMAKE.replace("PRIVATE ZLIB::ZLIB", "PUBLIC ZLIB::ZLIB")},
             ["vp_low links ZLIB::ZLIB PUBLIC, its row (docs/architecture.md:7) says PRIVATE"]),
            ("a source the table does not list",
             {"low/Extra.cpp": '#include "low/Clock.h"\n'},
             ["low/Extra.cpp: compiled by no target"]),
            ("a header the table does not list",
             {"low/Extra.h": "#pragma once\n"},
             ["low/Extra.h: belongs to no target"]),
            ("a source compiled by another target than the table says",
             {"CMakeLists.txt": CMAKE.replace("high/Value.cpp)", "high/Value.cpp low/Text.cpp)")},
             ["vp_high compiles low/Text.cpp, which the table gives to vp_low"]),
            ("a library the table does not list",
             {"CMakeLists.txt": CMAKE + "add_library(vp_extra STATIC)\n"},
             ["CMakeLists.txt:11: library vp_extra has no row in the table"]),
            ("a global include directory",
             {"CMakeLists.txt": CMAKE + "include_directories(${PROJECT_SOURCE_DIR})\n"},
             ["CMakeLists.txt:11: include_directories applies to every target"]),
            ("a use the table allows and no file makes",
             {"high/Value.h": "#pragma once\n"},
             ["vp_high may use vp_low, and none of its files includes a header of it"]),
            ("a second library target in one folder",
             {"docs/architecture.md": TABLE.replace(
                 "| `vp_later` |",
                 "| `vp_extra` | values | `high` | `Extra` | `vp_low` | — |\n| `vp_later` |"),
              "CMakeLists.txt": CMAKE + "add_library(vp_extra STATIC high/Extra.cpp)\n"
              "target_include_directories(vp_extra PUBLIC ${PROJECT_SOURCE_DIR})\n"
              "target_link_libraries(vp_extra PUBLIC vp_low)\n",
              "high/Extra.cpp": '#include "low/Clock.h"\n'},
             ["the folder high holds the library targets vp_high, vp_extra: give each library a "
              "folder of its own"]),
            ("a library target over the cap",
             {"low/Text.cpp": '#include "low/Text.h"\n' + "int x;\n" * 12000},
             ["vp_low has 12,012 lines in its files, more than 12,000"]),
            ("a source file over the cap, a test's too",
             {"tests/ValueTest.cpp": '#include "tests/Fixture.h"\n' + "int y;\n" * 1500},
             ["tests/ValueTest.cpp: 1,501 lines, more than 1,500"]),
            ("an internal header of another library",
             {"docs/architecture.md": TABLE.replace("`Clock`, `Text`",
                                                    "`Clock`, `ClockInternal`, `Text`"),
              "low/ClockInternal.h": "#pragma once\n",
              "high/Value.cpp": '#include "high/Value.h"\n#include <low/ClockInternal.h>\n'},
             ["high/Value.cpp:2: includes <low/ClockInternal.h>, an internal header of vp_low: "
              "only the files of vp_low may include it"]),
            ("a target to come that exists",
             {"CMakeLists.txt": CMAKE + "add_library(vp_later STATIC)\n"
              "target_link_libraries(vp_later PUBLIC vp_high)\n"},
             ['vp_later exists now: give it its files instead of "to come"']),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                code, output = run_check(self.make_tree(changes))
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_only_the_host_import_libraries_may_share_a_folder(self):
        # The fixture with its upper library in host/, and one more library there.
        def moved(text):
            return text.replace("`high`", "`host`").replace("high/", "host/")

        cases = [
            ("an import library beside the host's parts", "vp_imported_scene", 0),
            ("another library beside them", "vp_scene_extra", 1),
        ]
        for name, target, expected in cases:
            with self.subTest(name):
                files = {moved(path): moved(text) for path, text in FILES.items()}
                files["docs/architecture.md"] = moved(TABLE).replace(
                    "| `host` | every file |", "| `host` | `Value` |").replace(
                    "| `vp_later` |",
                    f"| `{target}` | host | `host` | `Scene` | — | — |\n| `vp_later` |")
                files["CMakeLists.txt"] = (
                    moved(CMAKE) + f"add_library({target} STATIC host/Scene.cpp)\n"
                    f"target_include_directories({target} PUBLIC ${{PROJECT_SOURCE_DIR}})\n")
                files["host/Scene.cpp"] = "int scene;\n"
                code, output = run_check(self.write_tree(files))
                self.assertEqual(code, expected, output)
                if expected:
                    self.assertIn(f"the folder host holds the library targets vp_high, {target}",
                                  output)

    def test_includes_as_the_compiler_saw_them(self):
        # A tree the real compiler builds (CMake and Ninja). Each case plants includes the scan
        # of the sources cannot read; the check of the build's compile commands names each.
        cases = [
            ("an include through a macro, through ./ and split by a line continuation", 0,
             {"low/Text.cpp": '#include "low/Text.h"\n'
                              '#define UPWARDS "high/Value.h"\n'
                              "#include UPWARDS\n"
                              "#include <./high/Value.h>\n"
                              '#inc\\\nlude "high/Value.h"\n'
                              '#include_next "high/Value.h"\n'
                              "int text;\n"},
             ['low/Text.cpp:3: includes "high/Value.h" of vp_high, which vp_low may not use',
              "low/Text.cpp:4: includes <./high/Value.h> (high/Value.h) of vp_high, which vp_low "
              "may not use",
              'low/Text.cpp:5: includes "high/Value.h" of vp_high, which vp_low may not use',
              'low/Text.cpp:7: includes "high/Value.h" of vp_high, which vp_low may not use']),
            ("a #line that gives the file another's name", 0,
             {"low/Text.cpp": '#include "low/Text.h"\n#line 1 "high/Value.cpp"\n'
                              "int text;\n"},
             ['low/Text.cpp: a #line directive names it "high/Value.cpp", so the compiler\'s list '
              "of its includes cannot be read"]),
            ("another target's internal header, from a library and from a test through a macro",
             1,
             {"high/Value.cpp": '#include "high/Value.h"\n#include "low/ClockInternal.h"\n'
                                "int value() { return 1; }\n",
              "tests/ValueTest.cpp": '#include "tests/Fixture.h"\n'
                                     "#define INSIDE <high/ValueInternal.h>\n#include INSIDE\n"
                                     "int main() { return 0; }\n"},
             ['high/Value.cpp:2: includes "low/ClockInternal.h", an internal header of vp_low: '
              "only the files of vp_low may include it",
              "tests/ValueTest.cpp:3: includes <high/ValueInternal.h>, an internal header of "
              "vp_high: only the files of vp_high may include it"]),
        ]
        built = self.built_tree({})
        code, output = run_check(built[0], built[1])
        self.assertEqual(code, 0, output)
        self.assertIn("the includes of 4 compiles as the compiler saw them", output)
        for name, scan_code, changes, expected in cases:
            with self.subTest(name):
                root, build = self.built_tree(changes)
                # What the scan of the sources sees (no macro include, nor the others).
                code, output = run_check(root)
                self.assertEqual(code, scan_code, output)
                code, output = run_check(root, build)
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def built_tree(self, changes):
        files = dict(BUILT_FILES)
        files.update(changes)
        root = self.write_tree(files)
        build = os.path.join(root, "build")
        for command in (["cmake", "-S", root, "-B", build, "-G", "Ninja",
                         "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                        ["cmake", "--build", build]):
            result = subprocess.run(command, capture_output=True, text=True, check=False,
                                    env={**os.environ, "CXXFLAGS": ""})
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return root, build

    def test_the_project_follows_its_table(self):
        code, output = run_check(TOP)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
