#!/usr/bin/env python3
"""Interactive viewport rendering with `vorpane interactive` and the plug-in, end to end: the
bundled example and a glTF scene of an independent tool (tests/host/scenes), with the laser
device a fake controller (FAKE_CONTROLLER, a program of its own) on a loopback address of this
run's own, which the viewport's rendering checks for.

Each run must exit 0 and write DIR/viewport<N>.png for each viewport the layout shows. The
viewport the rendering follows shows laser lines (pixels unlike the viewport's background, read
back from the PNG), the others none:
- four viewports, no lock: the scene's active viewport; with --active another, that one;
- --lock, then --active another: still the viewport active when it was locked, and the status
  text says " locked";
- a single layout (--layout 1): the active viewport alone, with its picture.
A laser device that never answers (a loopback address where nothing listens) fails the first
rendering: the run ends with exit 1 and the rendering's error printed once, through three redraws
(no box reaches the default answer on stderr with it).
`vorpane --help` lists the command.

Usage: InteractiveEndToEnd.py VORPANE PLUGIN SOURCE_DIR FAKE_CONTROLLER
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from RenderEndToEnd import FAILURES, check, environment, png_rows, start_fake  # noqa: E402


def interactive(vorpane, plugin, scene, out, config, fake_controller, options=()):
    """`vorpane interactive` with its laser device the fake controller; the run's result."""
    fake, address = start_fake(fake_controller)
    if not check(fake is not None, "no fake controller: %s" % address):
        return None
    try:
        command = [vorpane, "interactive", scene, "--out", out, "--device", address, "--plugin",
                   plugin] + list(options)
        return subprocess.run(command, env=environment(config), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=600)
    finally:
        fake.communicate(timeout=60)


def drawn_pixels(path):
    """The pixels of a viewport PNG whose colour differs from its top left pixel (the viewport's
    background; the status text is not drawn into the PNG); None when it cannot be read."""
    picture = png_rows(path)
    if picture is None:
        return None
    width, _, rows = picture
    background = bytes(rows[0][0:6])
    return sum(1 for row in rows for x in range(width) if bytes(row[x * 8:x * 8 + 6]) != background)


def check_run(vorpane, plugin, scene, work, config, fake_controller, name, options, shown,
              drawing, says=""):
    """A run with `options`: exit 0, a PNG for each viewport in `shown` (1-based) and none for
    the others, lines in viewport `drawing` alone, and `says` in what it prints."""
    out = os.path.join(work, name)
    result = interactive(vorpane, plugin, scene, out, config, fake_controller, options)
    if result is None or not check(result.returncode == 0, "%s: exit %d\n%s" % (
            name, result.returncode, result.stderr[-2000:])):
        return
    check(says in result.stdout, "%s: no '%s' in\n%s" % (name, says, result.stdout))
    for viewport in range(1, 5):
        png = os.path.join(out, "viewport%d.png" % viewport)
        if viewport not in shown:
            check(not os.path.exists(png), "%s: %s for a viewport not shown" % (name, png))
            continue
        drawn = drawn_pixels(png) if os.path.exists(png) else None
        if not check(drawn is not None, "%s: no readable %s" % (name, png)):
            continue
        if viewport == drawing:
            check(drawn > 0, "%s: viewport %d shows no laser lines (%d pixels)"
                  % (name, viewport, drawn))
        else:
            check(drawn == 0, "%s: viewport %d shows %d pixels of lines" % (name, viewport, drawn))


def check_no_controller(vorpane, plugin, scene, work, config):
    """`vorpane interactive` with a laser device where no controller listens: exit 1, the
    error once."""
    address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                                 random.randint(1, 254))
    command = [vorpane, "interactive", scene, "--out", os.path.join(work, "nobody"), "--device",
               address, "--plugin", plugin, "--redraws", "3"]
    result = subprocess.run(command, env=environment(config), stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=600)
    said = result.stderr
    check(result.returncode == 1, "no controller: exit %d\n%s" % (result.returncode, said[-2000:]))
    check(said.count("Rendering failed") == 1 and "vorpane: Rendering failed: " in said,
          "no controller: the error is not printed once:\n" + said[-2000:])


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    vorpane, plugin, source, fake_controller = sys.argv[1:]
    example = os.path.join(source, "examples", "primitives.vpscene")
    boxes = os.path.join(source, "tests", "host", "scenes", "boxes_10k.glb")
    helped = subprocess.run([vorpane, "--help"], capture_output=True, text=True, timeout=60)
    check(helped.returncode == 0 and "vorpane interactive SCENE" in helped.stdout,
          "--help does not list interactive:\n" + helped.stdout)
    all_four = (1, 2, 3, 4)
    with tempfile.TemporaryDirectory(prefix="vp-interactive-") as work:
        config = os.path.join(work, "config")
        os.makedirs(config)
        # The example's active viewport is the fourth, its camera's; the others are axis views
        # that show the small scene small.
        check_run(vorpane, plugin, example, work, config, fake_controller, "example", [],
                  all_four, 4, "I: ")
        check_run(vorpane, plugin, boxes, work, config, fake_controller, "gltf", ["--redraws", "2"],
                  all_four, 4, "interactive: 2 redraws")
        check_run(vorpane, plugin, example, work, config, fake_controller, "active",
                  ["--active", "2"], all_four, 2)
        check_run(vorpane, plugin, example, work, config, fake_controller, "locked",
                  ["--lock", "--active", "1"], all_four, 4, " locked")
        check_run(vorpane, plugin, example, work, config, fake_controller, "single",
                  ["--layout", "1", "--active", "4"], (4,), 4)
        check_no_controller(vorpane, plugin, example, work, config)
    if FAILURES:
        sys.exit("InteractiveEndToEnd: %d failures" % len(FAILURES))
    print("InteractiveEndToEnd: all runs as expected")


if __name__ == "__main__":
    main()
