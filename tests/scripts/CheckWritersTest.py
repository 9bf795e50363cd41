#!/usr/bin/env python3
"""Tests of scripts/check-writers on a small tree, and on the project itself: the one function
that makes files and a writer through it pass; a planted fopen(..., "wb"), an O_CREAT handed to a
wrapper, a std::ofstream, a CreateFileA with CREATE_ALWAYS, an archive opened with kModeCreate and
a new call beside an allowed one fail, naming the file, the line and the function; so does one
planted call of each kind that changes, cuts short, renames, removes or gives other bits or
times by a path (chmod, chown, mknod, mkfifo, mkdtemp, utimensat and fchmodat from the current
folder, std::filesystem's calls written with or without their namespace); a read, an include of
<fstream>, a comment, std::remove of <algorithm>, a rename or fchmodat through a held folder's
descriptor, fchmod, reading a file's time and a Win32 call's own definition pass; an allowed
place that no longer makes a file fails."""

import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The one function, as the allowed list names it.
ONE_FUNCTION = """#include "platform/win/TakenFolder.h"

int CreateFileAt(int dir, const char* name, NewFileAccess access, unsigned mode) noexcept {
    return ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}
"""

# A writer that goes through it, reads, and names the calls only in comments.
GOOD = """#include <fstream>

// Never fopen(path, "wb") nor O_CREAT here: the folder taken makes the file.
bool Save(const TakenFolder& folder) {
    std::ifstream settings("settings.txt");
    std::FILE* in = std::fopen("scene.txt", "rb");
    const int fd = CreateFileIn(folder, "show.swf");
    return fd >= 0 && in != nullptr && settings.good();
}
"""


class CheckWritersTest(unittest.TestCase):
    def run_on(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = folder.name
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(TOP, "scripts", "check-writers"), os.path.join(root, "scripts"))
        for name, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as handle:
                handle.write(text)
        result = subprocess.run(
            ["python3", os.path.join(root, "scripts", "check-writers"), "--root", root],
            capture_output=True, text=True, check=False)
        return result.returncode, result.stdout + result.stderr

    def test_the_one_function_and_its_writers_pass(self):
        code, output = self.run_on({"platform/win/TakenFolder.cpp": ONE_FUNCTION,
                                    "plugin/Writer.cpp": GOOD,
                                    "tests/plugin/WriterTest.cpp":
                                        'void Plant() { std::ofstream("x.png") << "x"; }\n'})
        self.assertEqual(code, 0, output)

    def test_planted_writers_are_named(self):
        cases = [
            ("fopen for writing",
             GOOD.replace('"scene.txt", "rb"', '"shot.png", "wb"'),
             "plugin/Writer.cpp:6: fopen for writing makes a file in Save"),
            ("O_CREAT handed to a wrapper",
             GOOD.replace("CreateFileIn(folder, \"show.swf\")",
                          "OpenRetrying(\"show.swf\", O_WRONLY | O_CREAT)"),
             "plugin/Writer.cpp:7: O_CREAT makes a file in Save"),
            ("a std::ofstream",
             GOOD.replace("std::ifstream settings", "std::ofstream settings"),
             "plugin/Writer.cpp:5: std::ofstream makes a file in Save"),
            ("CreateFileA with CREATE_ALWAYS",
             GOOD.replace("CreateFileIn(folder, \"show.swf\")",
                          "Open(CreateFileA(\"s.swf\", GENERIC_WRITE, 0, nullptr,\n"
                          "                      CREATE_ALWAYS, 0, nullptr))"),
             "plugin/Writer.cpp:8: CREATE_ALWAYS makes a file in Save"),
            ("an archive opened to be made",
             GOOD.replace("CreateFileIn(folder, \"show.swf\")",
                          "archive.Open(\"s.ani\", LArchiveFile::kModeCreate, true)"),
             "plugin/Writer.cpp:7: kModeCreate makes a file in Save"),
        ]
        for name, source, expected in cases:
            with self.subTest(name):
                code, output = self.run_on({"platform/win/TakenFolder.cpp": ONE_FUNCTION,
                                            "plugin/Writer.cpp": source})
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_planted_changes_by_a_path_are_named(self):
        # One call of each kind, put in place of the writer's CreateFileIn (line 7).
        calls = [
            ("open with O_WRONLY", '::open("show.swf", O_WRONLY)', "O_WRONLY"),
            ("open with O_RDWR", 'OpenRetrying("show.swf", O_RDWR)', "O_RDWR"),
            ("open with O_TRUNC", 'openat(dir, "show.swf", O_TRUNC)', "O_TRUNC"),
            ("CreateFileA with TRUNCATE_EXISTING",
             'CreateFileA("s.swf", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr)',
             "TRUNCATE_EXISTING"),
            ("CreateFileA with OPEN_EXISTING for writing",
             'CreateFileA("s.swf", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)',
             "CreateFileA with OPEN_EXISTING for writing"),
            ("an archive opened to be overwritten",
             'archive.Open("s.ani", LArchiveFile::kModeOverwrite, true)', "kModeOverwrite"),
            ("rename", 'std::rename("a.tmp", "show.swf")', "rename"),
            ("renameat from the current folder",
             'renameat(AT_FDCWD, "a.tmp", AT_FDCWD, "show.swf")', "renameat"),
            ("mkdir", '::mkdir("frames", 0777)', "mkdir"),
            ("unlink", 'unlink("show.swf")', "unlink"),
            ("link", 'link("a.tmp", "show.swf")', "link"),
            ("symlink", 'symlink("/etc/passwd", "show.swf")', "symlink"),
            ("rmdir", 'rmdir("frames")', "rmdir"),
            ("truncate", 'truncate("show.swf", 0)', "truncate"),
            ("remove of the C library", 'std::remove("show.swf")', "remove"),
            ("std::filesystem::rename", 'std::filesystem::rename("a", "b")',
             "std::filesystem::rename"),
            ("std::filesystem::create_directories",
             'std::filesystem::create_directories("o/frames")',
             "std::filesystem::create_directories"),
            ("std::filesystem::remove", 'std::filesystem::remove("show.swf")',
             "std::filesystem::remove"),
            ("std::filesystem::remove_all", 'fs::remove_all("frames")',
             "std::filesystem::remove_all"),
            ("MoveFileExA", 'MoveFileExA("a", "b", MOVEFILE_REPLACE_EXISTING)', "MoveFileExA"),
            ("ReplaceFileA", 'ReplaceFileA("b", "a", nullptr, 0, nullptr, nullptr)',
             "ReplaceFileA"),
            ("CreateDirectoryA", 'CreateDirectoryA("Show.CATL", nullptr)', "CreateDirectoryA"),
            ("DeleteFileA", 'DeleteFileA("show.swf")', "DeleteFileA"),
            ("chmod", '::chmod("show.swf", 0644)', "chmod"),
            ("chown", 'chown("show.swf", 0, 0)', "chown"),
            ("fchmodat from the current folder", 'fchmodat(AT_FDCWD, "show.swf", 0644, 0)',
             "fchmodat"),
            ("utimensat from the current folder", 'utimensat(AT_FDCWD, "show.swf", nullptr, 0)',
             "utimensat"),
            ("mknod", 'mknod("show.swf", S_IFIFO | 0600, 0)', "mknod"),
            ("mkfifo", 'mkfifo("show.swf", 0600)', "mkfifo"),
            ("mkdtemp by a path", 'mkdtemp(name)', "mkdtemp"),
            ("std::filesystem::permissions",
             'std::filesystem::permissions("show.swf", fs::perms::all)',
             "std::filesystem::permissions"),
            ("a std::filesystem call without its namespace", 'remove_all(path / "frames")',
             "remove_all"),
            ("permissions without its namespace", 'permissions(path, perms::all)', "permissions"),
            ("create_directories without its namespace", 'create_directories(path)',
             "create_directories"),
            ("last_write_time set without its namespace", 'last_write_time(path, when)',
             "last_write_time"),
        ]
        for name, call, what in calls:
            with self.subTest(name):
                source = GOOD.replace('CreateFileIn(folder, "show.swf")', call)
                code, output = self.run_on({"platform/win/TakenFolder.cpp": ONE_FUNCTION,
                                            "plugin/Writer.cpp": source})
                self.assertEqual(code, 1, output)
                self.assertIn(f"plugin/Writer.cpp:7: {what} changes a file or a name by a path "
                              "in Save", output)

    def test_changes_through_a_held_folder_and_look_alikes_pass(self):
        source = GOOD + """
int Sort(std::vector<int>& list, const TakenFolder& folder) {
    list.erase(std::remove(list.begin(), list.end(), 0), list.end());
    static_cast<void>(::renameat(folder.Descriptor(), "a.tmp", folder.Descriptor(), "b"));
    static_cast<void>(unlinkat(folder.Descriptor(), "a.tmp", 0));
    static_cast<void>(fchmodat(folder.Descriptor(), "a.tmp", 0600, AT_SYMLINK_NOFOLLOW));
    static_cast<void>(::fchmod(fd, 0600) + last_write_time(path).time_since_epoch().count());
    return folder.Rename("a.tmp", "b") + m_set.remove(1) + item->rename(2) + m.permissions(1);
}
"""
        # The Win32 layer's own definition of a call judged at its callers.
        layer = """BOOL DeleteFileA(LPCSTR name) noexcept {
    return Remove(name);
}
"""
        code, output = self.run_on({"platform/win/TakenFolder.cpp": ONE_FUNCTION,
                                    "plugin/Writer.cpp": source,
                                    "platform/win/Layer.cpp": layer})
        self.assertEqual(code, 0, output)

    def test_a_new_call_beside_an_allowed_one_is_named(self):
        beside = ONE_FUNCTION + """
int MakeAnother(const char* path) {
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}
"""
        code, output = self.run_on({"platform/win/TakenFolder.cpp": beside})
        self.assertEqual(code, 1, output)
        self.assertIn("platform/win/TakenFolder.cpp:8: O_CREAT makes a file in MakeAnother",
                      output)
        self.assertNotIn(":4:", output)

    def test_an_allowed_place_that_makes_no_file_fails(self):
        code, output = self.run_on({"platform/win/TakenFolder.cpp":
                                        ONE_FUNCTION.replace("O_WRONLY | O_CREAT | ", "")})
        self.assertEqual(code, 1, output)
        self.assertIn("platform/win/TakenFolder.cpp: CreateFileAt makes or changes no file "
                      "any more", output)

    def test_the_project_passes(self):
        result = subprocess.run(["python3", os.path.join(TOP, "scripts", "check-writers")],
                                capture_output=True, text=True, check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main()
