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
per frame in the folder named after it. The render asks the fake alone to announce itself (a
datagram to its address, none to a broadcast address), and everything it sends, as strace sees
the program's connects and sends, goes to 127.0.0.0/8; in the tests' network namespace, where
nothing can leave the machine, the same check sees the broadcast of a render that searches for a
controller by name.

A fake controller that stops answering after the three replies of the connect fails the render,
with the link's time-out error, after one frame request: the frame's retries do not ask it again.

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
# The discovery's port.
DISCOVERY_PORT = 8201


def render(vorpane, plugin, scene, out, config, extra_env=None, device="127.0.0.1", trace=None):
    """`vorpane render`; with `trace`, under strace, which writes the program's connects and
    sends into the file `trace`."""
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("vorPaneMax"):
            del env[name]
    env["VORPANE_CONFIG_DIR"] = config
    env.update(extra_env or {})
    command = [vorpane, "render", scene, "--out", out, "--device", device, "--plugin", plugin]
    if trace is not None:
        command = ["strace", "-f", "-qq", "-o", trace,
                   "-e", "trace=connect,sendto,sendmsg,sendmmsg"] + command
        # LeakSanitizer cannot run under ptrace; the other renders check for leaks.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=600)


# An IPv4 or IPv6 destination in strace's output.
INET = re.compile(r'sa_family=AF_INET, sin_port=htons\((\d+)\), sin_addr=inet_addr\("([\d.]+)"\)')
INET6 = re.compile(r'sa_family=AF_INET6, sin6_port=htons\((\d+)\).*?inet_pton\(AF_INET6, "([^"]+)"')


def destinations(trace):
    """The IP destinations (address, port, call) of the connects and sends in a trace."""
    found = []
    with open(trace) as f:
        for line in f:
            call = re.search(r"(connect|sendto|sendmsg|sendmmsg)\(", line)
            for match in list(INET.finditer(line)) + list(INET6.finditer(line)):
                found.append((match.group(2), int(match.group(1)),
                              call.group(1) if call else "?"))
    return found


def off_the_machine(found):
    return [d for d in found if not (d[0].startswith("127.") or d[0] == "::1")]


def start_fake(fake_controller, fault=()):
    """The fake controller listening at the control port of a loopback address nobody else
    uses (other runs may hold others), with the fault `fault` (its options), and that address;
    (None, why) when none could be had."""
    said = ""
    for _ in range(16):
        address = "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                                     random.randint(1, 254))
        fake = subprocess.Popen([fake_controller, address, str(CONTROL_PORT)] + list(fault),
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
    trace = os.path.join(work, "controller.trace")
    try:
        result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxZdv": "1"}, address,
                        trace)
    finally:
        listed = fake.communicate(timeout=60)[0]
    frame_requests = sum(1 for line in listed.splitlines() if line == "request 12")
    if not check(result.returncode == 0, "controller: exit %d\n%s" % (result.returncode,
                                                                      result.stderr[-2000:])):
        return
    # Asked at its address alone, and nothing sent off the machine.
    found = destinations(trace)
    check((address, DISCOVERY_PORT, "sendto") in found and (address, CONTROL_PORT, "connect")
          in found, "controller: the trace shows no request to %s: %s" % (address, found))
    check(not off_the_machine(found), "controller: sent off the machine: %s"
          % off_the_machine(found))
    check(any(line.startswith("datagram ") for line in listed.splitlines()),
          "controller: the fake heard no request to announce:\n" + listed)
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


def check_stalled_controller(vorpane, plugin, scene, work, config, fake_controller):
    """A controller that answers the connect's three requests and then nothing: the first frame
    runs the exchange's deadline out, and its retries fail at once without asking again."""
    fake, address = start_fake(fake_controller, ["--silent-after", "3"])
    if not check(fake is not None, "stalled: no fake controller: %s" % address):
        return
    try:
        result = render(vorpane, plugin, scene, os.path.join(work, "stalled"), config,
                        {"vorPaneMaxZdv": "1"}, address)
    finally:
        listed = fake.communicate(timeout=60)[0]
    requests = [line for line in listed.splitlines() if line.startswith("request ")]
    check(result.returncode == 1, "stalled: exit %d" % result.returncode)
    check("UnbufferedReadRaw: Timeout!" in result.stderr
          and "vorpane: rendering frame 0 failed" in result.stderr,
          "stalled controller says\n" + result.stderr[-2000:])
    check(requests == ["request 13", "request 11", "request 11", "request 12"],
          "stalled: the controller was asked %s" % requests)


def check_broadcast_seen(vorpane, plugin, scene, work, config):
    """The trace's check sees a send off the machine: a device given by name is searched for by
    broadcast (which cannot leave the tests' namespace)."""
    trace = os.path.join(work, "named.trace")
    render(vorpane, plugin, scene, os.path.join(work, "named"), config, None, "Nobody", trace)
    check(("255.255.255.255", DISCOVERY_PORT, "sendto") in destinations(trace),
          "a render for a name: no broadcast in the trace: %s" % destinations(trace))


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

        check_stalled_controller(vorpane, plugin, scenes[0], work, config, fake_controller)
        if os.environ.get("VP_NETNS") == "loopback":
            check_broadcast_seen(vorpane, plugin, scenes[0], work, config)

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
