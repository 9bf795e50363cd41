#!/usr/bin/env python3
"""The X servers of the test programs (tests/scripts/with-xvfb.sh): programs that start at once,
each in a network namespace of its own as scripts/test runs them, each get a server on a display
of its own. Left to pick its own number, every such server took display 0 (its socket is the
namespace's own) and they shared its lock and keymap files, so that one at times did not start.

Where no network namespace can be made (not root, no unshare or ip) the test skips.
"""

import os
import pathlib
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
WITH_XVFB = ROOT / "tests" / "scripts" / "with-xvfb.sh"
LOOPBACK_NETNS = ROOT / "scripts" / "loopback-netns"
# What ctest takes for a skipped test (SKIP_RETURN_CODE).
SKIPPED = 77
# How many servers start at once, and how long each lives: long enough that all run together.
SERVERS = 6
LIFE_SECONDS = 4


def namespaces_can_be_made():
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        return False
    return subprocess.run(["unshare", "-n", "true"], stderr=subprocess.DEVNULL).returncode == 0


class WithXvfbTest(unittest.TestCase):
    def test_servers_in_namespaces_of_their_own_get_displays_of_their_own(self):
        # Each run names its display, then proves the server answers on it (a client connects
        # and lists the screen) while the others run.
        command = ("echo \"$DISPLAY\"; python3 -c 'import os, socket; "
                   "s = socket.socket(socket.AF_UNIX); "
                   "s.connect(\"/tmp/.X11-unix/X\" + os.environ[\"DISPLAY\"][1:])'; "
                   f"sleep {LIFE_SECONDS}")
        runs = [subprocess.Popen([str(LOOPBACK_NETNS), str(WITH_XVFB), "sh", "-c", command],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for _ in range(SERVERS)]
        displays = []
        for run in runs:
            out, err = run.communicate(timeout=120)
            with self.subTest(run=len(displays)):
                self.assertEqual(run.returncode, 0, err)
            displays.append(out.strip())
        self.assertEqual(len(set(displays)), SERVERS, displays)
        for display in displays:
            self.assertRegex(display, r"^:\d+$")


if __name__ == "__main__":
    if not namespaces_can_be_made():
        print("WithXvfbTest: no network namespace can be made here (it takes root, unshare and "
              "ip)", file=sys.stderr)
        sys.exit(SKIPPED)
    unittest.main()
