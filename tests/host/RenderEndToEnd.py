#!/usr/bin/env python3
"""Renders with `vorpane` and the plug-in, end to end: the bundled example and the scenes of an
independent tool (tests/host/scenes), with the SWF movie switched on ("vorPaneMaxSwf").

Each render must exit 0 and write one frame-buffer PNG per host frame into OUT/frames and the
movie into OUT (vorPaneMaxDest, from --out), which an independent parser (yaswfp, Debian's
python3-yaswfp) reads: one frame per host frame, the stage of the render size. Two runs of the
same scene draw the same frames, byte for byte, and movies of the same size and frame count (the
conversion's path optimiser works to a time budget, so the order in which a large frame's lines
are drawn, and with it the movie's bytes, may differ between runs; the frame buffer lightens
and does not depend on that order). Off a terminal the progress is lines, never a redrawn bar. A
render whose frames go to a laser that is not there (the controller file, "vorPaneMaxZdv", sends
each frame) stops after its retries with exit 1; an output folder that cannot be made gives 5.

With sending to the controller switched on by the setting that turns it on in a batch render,
"vorPaneMaxZdv" (the controller file, whose every frame goes to the laser device), and the device
named by its address (--device, the program's "LaserDevice"), the frames reach a fake controller
(FAKE_CONTROLLER, a program of its own) at the controllers' control port on a loopback address of
this run's own: one frame request per frame written, the animation file in OUT and one PIC file
per frame in the folder named after it. A render whose controller resets halfway through
fails and leaves the outputs of the earlier render as they were, keeping its own under ".partial"
names; where a small file system can be mounted, a render that finds the disk full fails with
the system's text and leaves the earlier movie.

Usage: RenderEndToEnd.py VORPANE PLUGIN SOURCE_DIR FAKE_CONTROLLER
"""

import os
import random
import re
import subprocess
import sys
import tempfile

try:
    from yaswfp import swfparser
except ImportError:
    sys.exit("RenderEndToEnd: %s finds no yaswfp (the Debian package python3-yaswfp serves "
             "/usr/bin/python3)" % sys.executable)

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


# The port a controller takes its connections on; the program connects to no other.
CONTROL_PORT = 8204


def environment(config, extra_env=None):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("vorPaneMax"):
            del env[name]
    env["VORPANE_CONFIG_DIR"] = config
    env.update(extra_env or {})
    return env


def render(vorpane, plugin, scene, out, config, extra_env=None, device="127.0.0.1", cwd=None):
    return subprocess.run([vorpane, "render", scene, "--out", out, "--device", device,
                           "--plugin", plugin], env=environment(config, extra_env), cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)


def start_fake(fake_controller, frames=None):
    """The fake controller listening at the control port of a loopback address nobody else
    uses (other runs may hold others), and that address; (None, why) when none could be had.
    With `frames` it resets the connection of every frame request after that many."""
    said = ""
    for _ in range(16):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                                     random.randint(1, 254))
        extra = [str(frames)] if frames is not None else []
        fake = subprocess.Popen([fake_controller, address, str(CONTROL_PORT)] + extra,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        if fake.stdout.readline().startswith("listening "):
            return fake, address
        said = fake.communicate(timeout=60)[1]
    return None, said


def check_controller(vorpane, plugin, scene, work, config, fake_controller):
    name = os.path.splitext(os.path.basename(scene))[0]
    fake, address = start_fake(fake_controller)
    if not check(fake is not None, "no fake controller: %s" % address):
        return
    out = os.path.join(work, "controller")
    try:
        result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxZdv": "1"}, address)
    finally:
        listed = fake.communicate(timeout=60)[0]
    frame_requests = sum(1 for line in listed.splitlines() if line == "request 12")
    if not check(result.returncode == 0, "controller: exit %d\n%s" % (result.returncode,
                                                                      result.stderr[-2000:])):
        return
    said = re.search(r"render: frames (-?\d+) to (-?\d+) \((\d+)\)", result.stdout)
    if not check(said is not None, "controller: no render line in\n%s" % result.stdout):
        return
    frames = int(said.group(3))
    # Named after the scene, as the controller's file names allow.
    animations = [entry for entry in os.listdir(out) if entry.endswith(".ani")]
    if not check(len(animations) == 1, "controller: animation files %s in %s (scene %s)"
                 % (animations, out, name)):
        return
    animation = os.path.join(out, animations[0])
    catalogue = os.path.join(out, os.path.splitext(animations[0])[0] + ".CATL")
    # Every laser frame of a host frame is written (a host frame may hold several).
    pictures = sorted(os.listdir(catalogue)) if os.path.isdir(catalogue) else []
    check(len(pictures) >= frames and all(p.endswith(".PIC") for p in pictures),
          "controller: %s holds %s for %d host frames" % (catalogue, pictures, frames))
    check(frame_requests == len(pictures),
          "controller: %d frames reached the controller for %d written"
          % (frame_requests, len(pictures)))
    listed_in_animation = read(animation)
    for picture in pictures:
        check(os.path.splitext(picture)[0].encode() in listed_in_animation,
              "controller: the animation file names no %s" % picture)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(folder):
    """Every file below `folder` by its path relative to it, with its bytes."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            files[os.path.relpath(path, folder)] = read(path)
    return files


def check_failed_render(vorpane, plugin, scene, work, config, fake_controller):
    """A render whose controller resets the connection halfway through its frames: it fails,
    the outputs of the earlier complete render stay byte for byte, this one's are kept under
    ".partial" names and the summary lists them, written as the user wrote the folder."""
    out = "failing"  # relative to `work`, as a user types it
    extra = {"vorPaneMaxZdv": "1", "vorPaneMaxSwf": "1"}
    fake, address = start_fake(fake_controller)
    if not check(fake is not None, "failing: no fake controller: %s" % address):
        return
    try:
        complete = render(vorpane, plugin, scene, out, config, extra, address, cwd=work)
    finally:
        listed = fake.communicate(timeout=60)[0]
    if not check(complete.returncode == 0, "failing: the first render: exit %d\n%s"
                 % (complete.returncode, complete.stderr[-2000:])):
        return
    sent = sum(1 for line in listed.splitlines() if line == "request 12")
    earlier = snapshot(os.path.join(work, out))
    check(not any(".partial" in name for name in earlier), "failing: partial files after a "
          "complete render: %s" % sorted(earlier))

    fake, address = start_fake(fake_controller, frames=max(sent // 2, 1))
    if not check(fake is not None, "failing: no fake controller: %s" % address):
        return
    try:
        failed = render(vorpane, plugin, scene, out, config, extra, address, cwd=work)
    finally:
        fake.communicate(timeout=60)
    said = failed.stderr
    check(failed.returncode == 1, "failing: exit %d\n%s" % (failed.returncode, said[-2000:]))
    at = re.search(r"^vorpane: rendering frame (\d+) failed$", said, re.M)
    if not check(at is not None, "failing: which frame failed?\n" + said[-2000:]):
        return
    now = snapshot(os.path.join(work, out))
    for name, content in earlier.items():
        check(now.get(name) == content, "failing: %s changed" % name)
    added = sorted(name for name in now if name not in earlier)
    name = os.path.splitext(os.path.basename(scene))[0]
    before = [frame for frame in (0, 10, 20, 30) if frame < int(at.group(1))]
    expected = ["frames.partial/%s%04d.png" % (name, frame) for frame in before]
    check([a for a in added if a.startswith("frames.partial/")] == expected,
          "failing: partial frames %s after frame %s failed" % (added, at.group(1)))
    for suffix in (".partial.swf", ".partial.ani"):
        check(any(a.endswith(suffix) for a in added), "failing: no %s in %s" % (suffix, added))
    check(any(".partial.CATL/" in a for a in added), "failing: no partial pictures in %s" % added)
    summary = ("vorpane: the render did not finish: the earlier outputs are left as they were, "
               "and what it made is kept apart:\n")
    if before:
        summary += "  failing/frames.partial (%d frame%s)\n" % (len(before),
                                                               "" if len(before) == 1 else "s")
    check(summary in said and re.search(r"^  failing/%s\.partial\.swf$" % name, said, re.M)
          is not None, "failing: the summary says\n" + said[-2000:])
    check("\\" not in said, "failing: a path with a backslash in\n" + said[-2000:])


def check_full_disk(vorpane, plugin, scene, work, config):
    """Where a small file system can be mounted (root in a mount namespace of its own): a render
    into a folder with almost no room left fails with the system's text and a non-zero exit,
    and the movie of the earlier render stays as it was."""
    probe = subprocess.run(["unshare", "-m", "sh", "-c",
                            "mount -t tmpfs -o size=64k tmpfs \"$1\"", "sh", work],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print("RenderEndToEnd: no tmpfs can be mounted here (%s); the full disk is tested with "
              "the layer's SetWriteFileRoom only" % probe.stderr.strip())
        return
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    name = os.path.splitext(os.path.basename(scene))[0]
    script = r"""
set -u
mount -t tmpfs -o size=4m tmpfs "$DISK" || exit 90
"$VORPANE" render "$SCENE" --out "$DISK/out" --device 127.0.0.1 --plugin "$PLUGIN" \
    >/dev/null 2>"$DISK/first.err" || { cat "$DISK/first.err" >&2; exit 91; }
cp "$DISK/out/$NAME.swf" "$WORK/earlier.swf"
# The disk filled up to 8 KiB.
dd if=/dev/zero of="$DISK/filler" bs=4096 2>/dev/null
truncate -s -8192 "$DISK/filler"
"$VORPANE" render "$SCENE" --out "$DISK/out" --device 127.0.0.1 --plugin "$PLUGIN" \
    >/dev/null 2>"$WORK/second.err"
echo "exit $?"
cmp -s "$DISK/out/$NAME.swf" "$WORK/earlier.swf" && echo "movie kept"
"""
    env = environment(config, {"vorPaneMaxSwf": "1"})
    env.update({"DISK": disk, "WORK": work, "VORPANE": vorpane, "SCENE": scene,
                "PLUGIN": plugin, "NAME": name})
    run = subprocess.run(["unshare", "-m", "sh", "-c", script], env=env, capture_output=True,
                         text=True, timeout=600)
    if not check(run.returncode == 0, "full disk: the script ends %d\n%s"
                 % (run.returncode, run.stderr[-2000:])):
        return
    second = read(os.path.join(work, "second.err")).decode(errors="replace")
    code = re.search(r"^exit (\d+)$", run.stdout, re.M)
    check(code is not None and code.group(1) != "0", "full disk: %s\n%s" % (run.stdout, second))
    check("movie kept" in run.stdout, "full disk: the earlier movie changed\n" + second)
    check("There is not enough space on the disk." in second
          or "No space left on device" in second, "full disk: says\n" + second[-2000:])


def check_scene(vorpane, plugin, scene, work, config):
    name = os.path.splitext(os.path.basename(scene))[0]
    outputs = []
    for run in ("a", "b"):
        out = os.path.join(work, name, run)
        result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
        if not check(result.returncode == 0, "%s: exit %d\n%s" % (name, result.returncode,
                                                                  result.stderr[-2000:])):
            return
        said = re.search(r"render: frames (-?\d+) to (-?\d+) \((\d+)\), (\d+) x (\d+)",
                         result.stdout)
        if not check(said is not None, "%s: no render line in\n%s" % (name, result.stdout)):
            return
        frames, width, height = int(said.group(3)), int(said.group(4)), int(said.group(5))
        check("\r" not in result.stderr, "%s: a progress bar off a terminal" % name)
        check(re.search(r"^frame -?\d+ \(1 of %d\): Rendering\.\.\.$" % frames, result.stderr,
                        re.M) is not None, "%s: no progress lines in\n%s" % (name,
                                                                            result.stderr[-2000:]))
        pngs = sorted(os.listdir(os.path.join(out, "frames")))
        check(len(pngs) == frames, "%s: %d PNG files for %d frames" % (name, len(pngs), frames))
        movie = os.path.join(out, name + ".swf")
        if not check(os.path.exists(movie), "%s: no movie %s" % (name, movie)):
            return
        parsed = swfparser.parsefile(movie)
        header = parsed.header
        check(header.FrameCount == frames, "%s: %d movie frames for %d host frames"
              % (name, header.FrameCount, frames))
        check(header.FrameSize == (0, width * 20, 0, height * 20),
              "%s: stage %s for %d x %d" % (name, header.FrameSize, width, height))
        shown = sum(1 for tag in parsed.tags if tag.name == "ShowFrame")
        check(shown >= frames, "%s: %d frames shown" % (name, shown))
        check(not any(tag.name == "UnknownTag" for tag in parsed.tags), "%s: unknown tags" % name)
        outputs.append({"movie": (header.FrameCount, header.FrameSize, header.FrameRate),
                        "pngs": {png: read(os.path.join(out, "frames", png)) for png in pngs}})
    if len(outputs) == 2:
        check(outputs[0]["movie"] == outputs[1]["movie"], "%s: the movies differ" % name)
        check(outputs[0]["pngs"] == outputs[1]["pngs"], "%s: the frame PNGs differ" % name)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    vorpane, plugin, source, fake_controller = sys.argv[1:]
    scenes = [os.path.join(source, "examples", "primitives.vpscene")]
    scenes += [os.path.join(source, "tests", "host", "scenes", name + ".glb")
               for name in ("boxes_10k", "knot_10k", "planes_10k", "spheres_10k")]
    with tempfile.TemporaryDirectory(prefix="vp-render-") as work:
        config = os.path.join(work, "config")
        os.makedirs(config)
        for scene in scenes:
            check_scene(vorpane, plugin, scene, work, config)
        check_controller(vorpane, plugin, scenes[0], work, config, fake_controller)
        check_failed_render(vorpane, plugin, scenes[0], work, config, fake_controller)
        check_full_disk(vorpane, plugin, scenes[0], work, config)

        # Frames that go to a laser nobody answers for: retried, then the box cancels (nobody
        # at the terminal to ask), and the render fails.
        refused = render(vorpane, plugin, scenes[0], os.path.join(work, "refused"), config,
                         {"vorPaneMaxZdv": "1"})
        check(refused.returncode == 1, "refused conversion: exit %d" % refused.returncode)
        check("Rendering failed! Retry 6..." in refused.stderr
              and "vorpane: rendering frame 0 failed" in refused.stderr,
              "refused conversion says\n" + refused.stderr[-2000:])

        # An output folder below a file.
        blocker = os.path.join(work, "blocker")
        with open(blocker, "w") as f:
            f.write("a file")
        unwritable = render(vorpane, plugin, scenes[0], os.path.join(blocker, "out"), config)
        check(unwritable.returncode == 5, "unwritable folder: exit %d" % unwritable.returncode)
    if FAILURES:
        sys.exit("RenderEndToEnd: %d failures" % len(FAILURES))
    print("RenderEndToEnd: all renders as expected")


if __name__ == "__main__":
    main()
