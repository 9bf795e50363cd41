#!/usr/bin/env python3
"""What `vorpane` says when something is wrong, as a user reads it, with the plug-in: one table of
the command, the files it finds, its exit code and the words it writes to stderr (and the words it
must not write).

- An output that cannot be written names its path and the C library's reason: a screenshot into
  a read-only folder, the frames' place taken by a plain file, an output folder that cannot be
  made (for `interactive` too), a saved scene in a read-only folder, the laser device to remember
  in a read-only settings folder. The read-only folder is a
  read-only tmpfs in a mount namespace of the run's own (as root), else a folder without write
  permission (not as root); where neither can be had, its rows are left out.
- A value of the environment that is out of range, or read otherwise than given, is said with the
  variable and its range, never as a debug box ("printff()").
- An option given twice, and a word beside --help that names no command, are usage errors: the
  two lines and exit code 2.
- Quiet is quiet: a headless `setup --save --quiet` writes nothing at all; without --quiet it
  tells no window line.
- A number in hexadecimal is refused as the scene format says: numbers are decimal.
- Two stop signals at once stop the render once: SIGINT to the process and to its group (as
  `timeout` sends them) ends it with 130 and "stopped by SIGINT"; SIGINT and SIGTERM, with the
  exit code of the one that came first and the line naming that one.

A second table, of renders and what they say of their outputs, each line once and as it is:
- a movie named by a bare name in the scene's own folder, rendered from there, is written where
  it says, with no note that a name leads elsewhere;
- a set whose folder cannot be taken to the disk after its moves (the Nth sync fails) names the
  folder, then the reason, then what the set left, on one line, and says it once;
- the output folder moved while the frames run and a link put at the movie's name: the link is
  refused where the folder is now, and the finished movie is kept apart there;
- a movie's folder that cannot be listed: its journals cannot be read, never "outputs an earlier
  render left";
- frames for a laser device that does not answer: the frame that failed, and why;
- an output folder on a file system that refuses flock on folders (with EBADF, ENOLCK or
  EOPNOTSUPP, as a network one does; FolderFlockShim.cpp preloaded): the render goes through,
  its locks held in the user's own folder for them (one place whatever the environment: a
  second render into the folder without XDG_RUNTIME_DIR, while the first runs with it, is kept
  out), and a render whose stand-ins' folder others may write into (a bind mount over that place
  in a mount namespace of the run's own, as root) is refused, in one line naming the file system
  and both reasons.

Usage: MessagesEndToEnd.py VORPANE PLUGIN SOURCE_DIR FLOCK_SHIM
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from RenderEndToEnd import FAILURES, check, environment  # noqa: E402

USAGE_HINT = "run 'vorpane --help' for the commands and options\n"

# The exit code of a row whose render two signals stop: 130 or 143, the line naming that signal.
STOPPED = -1


def readonly_wrapper(folder):
    """The words that run a command with `folder` read-only, or None where that cannot be had."""
    if os.geteuid() == 0:
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            return None
        return ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"',
                folder]
    os.chmod(folder, 0o555)
    return []


def run(command, env, stop=None, out=None):
    """Runs `command`; with `stop`, sends those signals (all at once) once the render has written
    three frames into `out`/frames.partial. The result, its stderr as text."""
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if stop:
        third = os.path.join(out, "frames.partial", "show0002.png")
        deadline = time.monotonic() + 300
        while not os.path.exists(third) and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        for number in stop:
            process.send_signal(number)
    _, err = process.communicate(timeout=600)
    return process.returncode, err.decode(errors="replace")


def stop_and_change(command, env, cwd, change):
    """Runs `command`; with `change`, stopped before its frame 2 (VORPANE_TEST_STOP_AT_FRAME),
    runs `change` while it is stopped and lets it go on. Its exit code and all it said."""
    process = subprocess.Popen(command, env=dict(env, VORPANE_TEST_STOP_AT_FRAME="2")
                               if change else env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if change:
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline and process.poll() is None:
            with open("/proc/%d/stat" % process.pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    break
            time.sleep(0.01)
        change()
        process.send_signal(signal.SIGCONT)
    said, told = process.communicate(timeout=600)
    return process.returncode, said.decode(errors="replace") + told.decode(errors="replace")


def entries_of(folder):
    """How many entries `folder` holds but a render's record of its pictures; -1 when it is not
    there."""
    if not os.path.isdir(folder):
        return -1
    return len([name for name in os.listdir(folder) if name != ".vorpane-set"])


def check_render_stories(vorpane, plugin, shim, work):
    """The second table (see above)."""
    config = os.path.join(work, "stories-config")
    os.makedirs(config)
    scenes = os.path.join(work, "stories")
    os.makedirs(os.path.join(scenes, "o2"))
    box = "box A 1 1 1\nrange 0 3\nrender size 32 24 frames range\n"
    with open(os.path.join(scenes, "m.vpscene"), "w") as f:
        f.write(box + 'renderer swfOutput=on swfFile="m.swf"\n')
    with open(os.path.join(scenes, "s.vpscene"), "w") as f:
        f.write(box)
    with open(os.path.join(scenes, "o2.vpscene"), "w") as f:
        f.write(box + 'renderer swfOutput=on swfFile="o2/m.swf"\n')
    scene = os.path.join(scenes, "s.vpscene")
    device = ["--device", "127.0.0.1", "--plugin", plugin]
    moved = os.path.join(work, "moved")
    synced = os.path.join(work, "synced")
    # The user's own folder for the stand-ins of folders that keep no flock, whatever the
    # environment says; a runtime folder the first render of a pair is given.
    stand_ins = "/tmp/vorpane-folder-locks-%d" % os.geteuid()
    run = os.path.join(work, "run")
    os.makedirs(run, mode=0o700)
    shared = os.path.join(work, "shared-run")
    os.makedirs(shared)
    os.chmod(shared, 0o777)
    os.makedirs(os.path.join(work, "nfs-refused"))
    no_folder_flock = {"LD_PRELOAD": shim, "XDG_RUNTIME_DIR": run,
                       "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")
                       + ":verify_asan_link_order=0"}
    # A second render into the folder of the first, stopped at its frame 2: without a runtime
    # folder (as from cron, ssh or sudo) it is kept out all the same.
    second = []

    def render_beside(out):
        env = dict(environment(config, no_folder_flock), VP_TEST_FOLDER_FLOCK_ERROR="ENOLCK")
        env.pop("XDG_RUNTIME_DIR", None)
        result = subprocess.run([vorpane, "render", scene, "--out", out, "--quiet"] + device,
                                env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=600)
        second.append((result.returncode, result.stderr.decode(errors="replace")))

    def move_and_link():
        os.rename(os.path.join(work, "out"), moved)
        os.symlink(os.path.join(work, "elsewhere"), os.path.join(moved, "s.swf"))

    def folder_holds(folder, *names):
        return lambda: all(os.path.exists(os.path.join(folder, name)) for name in names)

    # A set whose folder cannot be taken to the disk after its moves: the Nth sync of the render
    # (the earlier ones are the frames', the movie's and the journals') fails.
    line = ("vorpane: cannot write '%s': Input/output error (the outputs are in place but not "
            "known to be on the disk: the next render into one of their folders takes them to "
            "the disk and completes them)\n" % synced)
    for sync in range(1, 40):
        code, said = stop_and_change([vorpane, "render", scene, "--out", synced, "--quiet"]
                                     + device, environment(config, {
                                         "vorPaneMaxSwf": "1",
                                         "VORPANE_TEST_FAIL_SYNC": str(sync)}), None, None)
        if "their journals stay" in said:
            check(code == 5 and said.count(line) == 1 and said.count("cannot write") == 1,
                  "a set not known to be on the disk: exit %d, says\n%s" % (code, said))
            break
    else:
        check(False, "no sync leaves the outputs in place, not known to be on the disk")

    # name, words, folder run in, environment, change at frame 2, exit code, lines said (each
    # once), words not said, files there after
    rows = [
        ("a movie named by a bare name, rendered from the scene's folder",
         ["render", "m.vpscene", "--out", "../bare"], scenes, {}, None, 0,
         ["wrote 'm.swf'\n"], ["no longer leads", "''"], folder_holds(scenes, "m.swf")),
        ("the output folder moved during the frames and a link at the movie's name",
         ["render", scene, "--out", os.path.join(work, "out")], None, {"vorPaneMaxSwf": "1"},
         move_and_link, 5,
         ["vorpane: cannot write '%s/s.swf' ('%s/out' no longer leads to the folder the render "
          "took): it is a symbolic link" % (moved, work),
          "  %s/s.partial.swf ('%s/out' no longer leads to the folder the render took)\n"
          % (moved, work)], ["No such file or directory"],
         folder_holds(moved, "s.partial.swf")),
        ("a movie's folder that cannot be listed",
         ["render", os.path.join(scenes, "o2.vpscene"), "--out", os.path.join(work, "o2out")],
         None, {"VORPANE_TEST_FAIL_LIST": os.path.join(scenes, "o2")}, None, 5,
         ["the journals of earlier renders there cannot be read: '%s' cannot be listed: "
          "Input/output error; the folder is left as it was\n" % os.path.join(scenes, "o2")],
         ["an earlier render left"], None),
        ("frames for a laser device that does not answer",
         ["render", scene, "--out", os.path.join(work, "zdv")], None, {"vorPaneMaxZdv": "1"},
         None, 1, ['vorpane: rendering frame 0 failed: Cannot connect to ZDV "127.0.0.1"! Error '
                   "code: "], ["failed\n"], None),
    ]
    for error in ("EBADF", "ENOLCK", "EOPNOTSUPP"):
        out = os.path.join(work, "nfs-" + error)
        rows.append(("an output folder whose file system refuses its flock with " + error,
                     ["render", scene, "--out", out], None,
                     dict(no_folder_flock, VP_TEST_FOLDER_FLOCK_ERROR=error), None, 0,
                     ["rendered 4 frames into '%s/frames'\n" % out], ["cannot"],
                     lambda out=out: (entries_of(os.path.join(out, "frames")) == 4
                                      and entries_of(stand_ins) > 0 and entries_of(run) == 0)))
    pair = os.path.join(work, "nfs-pair")
    rows.append(("two renders into one folder, the first with XDG_RUNTIME_DIR, the second without",
                 ["render", scene, "--out", pair], None,
                 dict(no_folder_flock, VP_TEST_FOLDER_FLOCK_ERROR="ENOLCK"),
                 lambda: render_beside(pair), 0, ["rendered 4 frames into '%s/frames'\n" % pair],
                 ["cannot"],
                 lambda: (len(second) == 1 and second[0][0] == 5
                          and "vorpane: another render is writing into '%s'" % pair in second[0][1]
                          and entries_of(os.path.join(pair, "frames")) == 4)))
    # The stand-ins' place, a folder others may write into there: only where a mount namespace
    # can be had.
    refused = os.path.join(work, "nfs-refused")
    in_namespace = {}
    if os.geteuid() == 0 and subprocess.run(["unshare", "-m", "true"],
                                            capture_output=True).returncode == 0:
        os.makedirs(stand_ins, mode=0o700, exist_ok=True)
        in_namespace["stand-ins for folder locks in a folder others may write into"] = [
            "unshare", "-m", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" "$1" && shift && exec "$@"', shared, stand_ins]
        rows.append(("stand-ins for folder locks in a folder others may write into",
                     ["render", scene, "--out", refused], None,
                     dict(no_folder_flock, VP_TEST_FOLDER_FLOCK_ERROR="ENOLCK"), None, 5,
                     ["vorpane: cannot lock the output folder '%s': its file system (" % refused,
                      ") keeps no locks on folders (No locks available), and their stand-ins in "
                      "'%s' cannot be had: Permission denied\n" % stand_ins],
                     [], lambda: entries_of(refused) == 0))
    for name, words, cwd, extra, change, code, said, unsaid, after in rows:
        got, told = stop_and_change(in_namespace.get(name, []) + [vorpane] + words + device,
                                    environment(config, extra), cwd, change)
        what = "%s: exit %d (not %d), says\n%s" % (name, got, code, told[-3000:])
        check(got == code, what)
        for words_said in said:
            check(told.count(words_said) == 1, "%s: %r not said once" % (what, words_said))
        for words_unsaid in unsaid:
            check(words_unsaid not in told, "%s: says %r" % (what, words_unsaid))
        check(after is None or after(), "%s: the files are not as they should be" % what)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    vorpane, plugin, source, shim = sys.argv[1:]
    example = os.path.join(source, "examples", "primitives.vpscene")
    with tempfile.TemporaryDirectory(prefix="vp-messages-") as work:
        config = os.path.join(work, "config")
        readonly = os.path.join(work, "readonly")
        for folder in (config, readonly):
            os.makedirs(folder)
        wrapper = readonly_wrapper(readonly)
        if wrapper is None:
            print("MessagesEndToEnd: no read-only folder can be had here: its rows are left out")
        plain = os.path.join(work, "plain")
        with open(plain, "w") as f:
            f.write("a file")
        taken = os.path.join(work, "taken")
        os.makedirs(taken)
        with open(os.path.join(taken, "frames"), "w") as f:
            f.write("a file where the frames go")
        hexadecimal = os.path.join(work, "hex.vpscene")
        with open(hexadecimal, "w") as f:
            f.write("box A 1 1 1\nbox B 0x10 1 1\n")
        endless = os.path.join(work, "show.vpscene")
        with open(endless, "w") as f:
            f.write("box A 1 1 1\nrange 0 1000000\nrender size 32 24 frames range\n")

        device = ["--device", "127.0.0.1", "--plugin", plugin]
        # The Super Preview draws through Mesa, where LeakSanitizer's tracer dies now and then
        # (tests/support/NoLeakCheckOptions.cpp).
        no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
        # name, words, read-only folder wanted, environment, signals, exit code, words said,
        # words not said (None: stderr exactly the words said)
        rows = [
            # Outputs that cannot be written: the path and the C library's reason.
            ("a screenshot into a read-only folder",
             ["preview", example, "--screenshot", os.path.join(readonly, "shot.png")] + device,
             True, no_leak_check, (), 5,
             ["vorpane: cannot write the screenshot '%s': Read-only file system\n"
              % os.path.join(readonly, "shot.png")] if os.geteuid() == 0 else
             ["vorpane: cannot write the screenshot '%s': Permission denied\n"
              % os.path.join(readonly, "shot.png")], ["printff", "The system"]),
            ("the frames' place taken by a plain file",
             ["render", example, "--out", taken] + device, False, {}, (), 5,
             ["vorpane: cannot write '%s': Not a directory\n" % os.path.join(taken, "frames")],
             ["The system cannot"]),
            ("an output folder whose place is a plain file",
             ["render", example, "--out", os.path.join(plain, "out")] + device, False, {}, (), 5,
             ["vorpane: cannot create the output folder '%s': Not a directory\n"
              % os.path.join(plain, "out")], []),
            ("interactive into a folder that cannot be made",
             ["interactive", example, "--out", os.path.join(readonly, "new")] + device, True, {},
             (), 5,
             ["vorpane: cannot create the output folder '%s': %s\n"
              % (os.path.join(readonly, "new"),
                 "Read-only file system" if os.geteuid() == 0 else "Permission denied")], []),
            ("a saved scene in a read-only folder",
             ["save", example, os.path.join(readonly, "show.vps"), "--plugin", plugin], True, {},
             (), 5,
             ["vorpane: cannot create a new file beside '%s': %s\n"
              % (os.path.join(readonly, "show.vps"),
                 "Read-only file system" if os.geteuid() == 0 else "Permission denied")], []),
            ("the laser device in a read-only settings folder",
             ["render", example, "--out", os.path.join(work, "r")] + device, True,
             {"VORPANE_CONFIG_DIR": readonly}, (), 5,
             ["vorpane: cannot remember the laser device '127.0.0.1' in the settings folder "
              "'%s': %s\n" % (readonly, "Read-only file system" if os.geteuid() == 0
                              else "Permission denied")], ["error 19"]),
            # Values of the environment read otherwise than given.
            ("a discovery window out of range",
             ["save", example, os.path.join(work, "w.vps"), "--plugin", plugin, "--quiet"], False,
             {"vorPaneMaxDiscoveryWindow": "-1"}, (), 0,
             ["vorpane: vorPane max: vorPaneMaxDiscoveryWindow: '-1' is no time in seconds (0 to "
              "60); the discovery waits 1.50 s\n"], None),
            ("a flag variable that is not 0 or 1",
             ["save", example, os.path.join(work, "f.vps"), "--plugin", plugin, "--quiet"], False,
             {"vorPaneMaxSwf": "off", "vorPaneMaxZdv": "0"}, (), 0,
             ["vorpane: vorPane max Renderer: vorPaneMaxSwf: 'off' is read as on (a value "
              "starting with 0 is off, any other on; give 0 or 1)\n"], None),
            ("a line width below 0",
             ["save", example, os.path.join(work, "l.vps"), "--plugin", plugin, "--quiet"], False,
             {"vorPaneMaxSwfLineWidth": "-1"}, (), 0,
             ["vorpane: vorPane max Renderer: vorPaneMaxSwfLineWidth: '-1' is no line width (a "
              "number of at least 0): the width is left as it was\n"], None),
            # Options given once; --help alone or with a command.
            ("--out given twice",
             ["render", example, "--out", os.path.join(work, "a"), "--out",
              os.path.join(work, "b")], False, {}, (), 2,
             ["vorpane: --out is given twice\n" + USAGE_HINT], None),
            ("--device given twice",
             ["render", example, "--out", os.path.join(work, "a"), "--device", "a", "--device",
              "b"], False, {}, (), 2, ["vorpane: --device is given twice\n" + USAGE_HINT], None),
            ("--quiet given as -q and --quiet",
             ["save", example, "f", "-q", "--quiet"], False, {}, (), 2,
             ["vorpane: --quiet is given twice\n" + USAGE_HINT], None),
            ("--help with a stray word", ["--help", "me"], False, {}, (), 2,
             ["vorpane: --help takes at most a command, not 'me'\n" + USAGE_HINT], None),
            ("--help with a command and a scene", ["render", example, "--help"], False, {}, (), 2,
             ["vorpane: --help takes at most a command, not '%s'\n" % example + USAGE_HINT],
             None),
            ("--help with a command", ["render", "--help"], False, {}, (), 0, [""], None),
            # Quiet is quiet; the headless Render Setup window tells no window line.
            ("setup headless and quiet",
             ["setup", example, "--save", os.path.join(work, "q.vps"), "--plugin", plugin,
              "--quiet"], False, {}, (), 0, [""], None),
            ("setup headless",
             ["setup", example, "--save", os.path.join(work, "s.vps"), "--plugin", plugin],
             False, {}, (), 0,
             ["vorpane: no input for the Render Setup window (headless): it is closed as it is\n"],
             ["close it to go on"]),
            # Numbers are decimal.
            ("a number in hexadecimal",
             ["render", hexadecimal, "--out", os.path.join(work, "h")] + device, False, {}, (), 3,
             ["vorpane: %s:2: expected " % hexadecimal, "not '0x10'"], []),
            # Two stop signals at once are one stop.
            ("SIGINT to the process and to its group",
             ["render", endless, "--out", os.path.join(work, "i"), "--quiet"] + device, False, {},
             (signal.SIGINT, signal.SIGINT), 130, ["vorpane: stopped by SIGINT "],
             ["SIGTERM"]),
            # Sent at once, either may come first (to another thread): the one that does is the
            # stop, and the exit code says the same.
            ("SIGINT, then SIGTERM",
             ["render", endless, "--out", os.path.join(work, "t"), "--quiet"] + device, False, {},
             (signal.SIGINT, signal.SIGTERM), STOPPED, [], []),
        ]
        for name, words, needs_readonly, extra, stop, code, said, unsaid in rows:
            if needs_readonly and wrapper is None:
                continue
            command = (wrapper if needs_readonly else []) + [vorpane] + words
            out = words[words.index("--out") + 1] if "--out" in words else None
            got, told = run(command, environment(config, extra), stop, out)
            if code == STOPPED:
                stories = [line for line in told.splitlines() if "stopped by" in line]
                check(len(stories) == 1 and got in (130, 143) and
                      re.match(r"vorpane: stopped by %s (at|after) frame "
                               % ("SIGINT" if got == 130 else "SIGTERM"), stories[0]),
                      "%s: exit %d, and says\n%s" % (name, got, told[-2000:]))
                continue
            check(got == code, "%s: exit %d, not %d\n%s" % (name, got, code, told[-2000:]))
            if unsaid is None:
                check(told == "".join(said), "%s: says\n%s" % (name, told[-2000:]))
                continue
            for words_said in said:
                check(words_said in told, "%s: does not say %r\n%s"
                      % (name, words_said, told[-2000:]))
            for words_unsaid in unsaid:
                check(words_unsaid not in told, "%s: says %r\n%s"
                      % (name, words_unsaid, told[-2000:]))
        if wrapper == []:
            os.chmod(readonly, 0o755)
        check_render_stories(vorpane, plugin, shim, work)
    if FAILURES:
        sys.exit("MessagesEndToEnd: %d failures" % len(FAILURES))
    print("MessagesEndToEnd: every message as expected")


if __name__ == "__main__":
    main()
