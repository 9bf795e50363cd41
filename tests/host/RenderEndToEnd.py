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
per frame in the folder named after it.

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


def render(vorpane, plugin, scene, out, config, extra_env=None, device="127.0.0.1"):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("vorPaneMax"):
            del env[name]
    env["VORPANE_CONFIG_DIR"] = config
    env.update(extra_env or {})
    return subprocess.run([vorpane, "render", scene, "--out", out, "--device", device,
                           "--plugin", plugin], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=600)


def start_fake(fake_controller):
    """The fake controller listening at the control port of a loopback address nobody else
    uses (other runs may hold others), and that address; (None, why) when none could be had."""
    said = ""
    for _ in range(16):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                                     random.randint(1, 254))
        fake = subprocess.Popen([fake_controller, address, str(CONTROL_PORT)],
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
