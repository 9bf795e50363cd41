#!/usr/bin/env python3
"""Renders with `vorpane` and the plug-in, end to end: the bundled example and the scenes of an
independent tool (tests/host/scenes), with the SWF movie switched on ("vorPaneMaxSwf").

Each render must exit 0 and write one frame-buffer PNG per host frame into OUT/frames and the
movie into OUT (vorPaneMaxDest, from --out), which an independent parser (yaswfp, Debian's
python3-yaswfp) reads: one frame per host frame, the stage of the render size. Two runs of the
same scene draw the same frames, byte for byte, and movies of the same size and frame count (the
conversion's path optimiser works to a time budget, so the order in which a large frame's lines
are drawn, and with it the movie's bytes, may differ between runs; the frame buffer lightens
and does not depend on that order). Off a terminal the progress is one line per host frame,
never a redrawn bar, and nothing of the renderer's steps. A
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

A render whose controller resets halfway through fails and leaves the outputs of the earlier
render as they were, keeping its own under ".partial" names; where a small file system can be
mounted, a render that finds the disk full fails with the system's text and leaves the earlier
movie.

A fake controller that stops answering after the three replies of the connect fails the render,
with the link's time-out error, after one frame request: the frame's retries do not ask it again.

What a render writes and where (the group "outputs"): an SWF movie that cannot be written (its
folder a plain file, or on a read-only file system where one can be mounted) ends the render with
exit code 5 and the C library's reason; the outputs the renderer does not offer
(ILDA, LDS, Lpv) switched on by the scene or a variable are named and end the render with exit
code 5; the output names a scene gives, relative (to the scene) or absolute, are honoured, and
--out takes the others; the summary names the laser device and warns that it did not answer. A
render stopped and killed while it puts its outputs in place (VORPANE_TEST_STOP_AT_REPLACE)
leaves a set that the next run into the folder completes before anything else (also when the
journal's name carries the id of a process that runs: only its lock tells its writer runs): the
folder then holds the killed render's set whole, never a mix of two renders'. A set whose movie
lies in a folder of its own is one commit: killed before any step of it, the next run into
either folder (even one whose scene fails to load) leaves one whole set in both. Two renders
into one folder never mix: the second is refused while the first holds the folder, and so is a
render into a folder inside or around another's. Journals written by hand to reach outside their
folders (and a FIFO named like one) are refused, touching nothing outside; a FIFO at the movie's
name is refused and stays; a movie name too long for the file system fails the render with a
true summary and no journal left. Links are names: --out through a link renders like its real
path, and a movie name, DIR/frames or DIR/frames.partial that is a link is refused, the files it
leads to untouched; a journal with a 10 MB name is refused in a short warning; an output folder
moved after a kill is completed where it is. Names changed while the frames run (the host stops
itself before a frame, VORPANE_TEST_STOP_AT_FRAME) reach nothing outside the folders taken: a
link and a FIFO at `preview --render`'s pictures' names refuse it, a `preview
--render` stopped by SIGINT or killed before its third frame leaves the earlier frames and
pictures whole (and a user's file in DIR/preview refuses it), DIR/frames.partial
moved with a link put at its name fails the commit with exit 5 and keeps the earlier frames, so
does the controller's partial catalogue (said once, naming the catalogue), and a link put at the
movie's name before a Ctrl+C is left as it is, the partial movie kept beside it. A render whose
disk fails at any one of its syncs (VORPANE_TEST_FAIL_SYNC) ends with 5 and the reason, never leaving a mix, and the next render puts
its set in place whole; one whose output folder cannot be listed (VORPANE_TEST_FAIL_LIST) under
a killed render's journal is refused with 5 and writes nothing.

Every frame PNG of these renders must show lines (its pixels are read back and lit ones
counted), and so must the pictures of scenes made for what a user sees:
- each scene of the independent tool with only crease edges on: its files have no normals, so
  the creases come from the angles between faces (the boxes' edges; the facets of the round
  scenes only with a smoothing angle below theirs);
- a render paced by the laser's time over several host frames, in which a host frame that the
  laser's time has passed keeps the last laser frame drawn;
- two equal boxes at different depths: an orthographic camera draws them alike (its lines of
  sight are parallel), a perspective one draws the far one smaller;
- a box of 1 mm seen from 5 mm and one of 1 m seen from 5 m light the same pixels, within a few;
- boxes at the end of node chains as deep as files make them: a glTF chain 20,000 deep, and a
  description 10,000 deep (with a light that casts shadows and the box coloured by it), also
  saved and rendered from the saved scene;
- the example, whose +Y-up glTF file is turned to the host's +Z as it is imported, draws each
  frame as the file kept in its own axes with the camera in them did, within a pixel.

What a render reads and where its names go (the group "kept"): a render whose outputs would
replace its scene, a file it imports, a file an import reads beside it (a glTF's buffer, an
OBJ's materials) or the scene itself is refused with exit 5 and those files stay; a name on a drive that stands for no folder is refused, naming the variable to set; a
folder beyond ASCII and a name in the system's form are written where they say, and the summary
names them as Linux paths. Every other command's outputs are held against what the run reads
too: a screenshot named as the scene, a glTF, its buffer, an OBJ's materials, a texture the
materials name or a link to the scene, the viewports' pictures over a glTF's buffer, a preview
render whose pictures' folder holds a texture, and the movie named as that texture are refused
with exit 5, every input byte for byte as it was. One rule for every command's outputs: a link,
a FIFO or a device at a screenshot's, a viewport picture's or a saved scene's name, and the
settings' files named as a screenshot, are refused with exit 5 and stay as they were; so is a
screenshot into a running render's folder or its partial frames' folder.

Outputs judged together (the group "meeting"): outputs of one render that meet (two of one
name, or one inside a folder another replaces) are refused before anything is written, naming
both; a user's file in a folder a render replaces as a whole is refused, naming it, and what is
put into the partial catalogue while the frames run is not carried into the final one.

Usage: RenderEndToEnd.py GROUP VORPANE PLUGIN SOURCE_DIR FAKE_CONTROLLER
where GROUP is scenes, pictures, deep, controller, stalled, outputs, meeting or kept (each a test
of its own).
"""

import base64
import json
import os
import random
import re
import shutil
import stat
import subprocess
import sys
import struct
import tempfile
import zlib

try:
    from yaswfp import swfparser
except ImportError:
    sys.exit("RenderEndToEnd: %s finds no yaswfp (the Debian package python3-yaswfp serves "
             "/usr/bin/python3)" % sys.executable)

FAILURES = []

# The record a render leaves in each folder of pictures it replaces: which pictures are its own.
RECORD = ".vorpane-set"


def listdir(folder):
    """The entries of `folder` but a render's record of its pictures."""
    return [name for name in os.listdir(folder) if name != RECORD]


def walk(folder):
    """os.walk without the renders' records of their pictures."""
    for top, folders, names in os.walk(folder):
        yield top, folders, [name for name in names if name != RECORD]


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


# The port a controller takes its connections on; the program connects to no other.
CONTROL_PORT = 8204
# The discovery's port.
DISCOVERY_PORT = 8201


def environment(config, extra_env=None):
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("vorPaneMax"):
            del env[name]
    env["VORPANE_CONFIG_DIR"] = config
    env.update(extra_env or {})
    return env


def render(vorpane, plugin, scene, out, config, extra_env=None, device="127.0.0.1", trace=None,
           cwd=None, prefix=()):
    """`vorpane render`, run in `cwd` (after the words `prefix`); with `trace`, under strace,
    which writes the program's connects and sends into the file `trace`."""
    env = environment(config, extra_env)
    command = list(prefix) + [vorpane, "render", scene, "--out", out, "--device", device,
                              "--plugin", plugin]
    if trace is not None:
        command = ["strace", "-f", "-qq", "-o", trace,
                   "-e", "trace=connect,sendto,sendmsg,sendmmsg"] + command
        # LeakSanitizer cannot run under ptrace; the other renders check for leaks.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=600, cwd=cwd)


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
    check("laser device '%s': answered as " % address in result.stdout,
          "controller: the summary names no answer of the device:\n" + result.stdout[-2000:])
    said = re.search(r"render: frames (-?\d+) to (-?\d+) \((\d+)\)", result.stdout)
    if not check(said is not None, "controller: no render line in\n%s" % result.stdout):
        return
    frames = int(said.group(3))
    # Named after the scene, as the controller's file names allow.
    animations = [entry for entry in listdir(out) if entry.endswith(".ani")]
    if not check(len(animations) == 1, "controller: animation files %s in %s (scene %s)"
                 % (animations, out, name)):
        return
    animation = os.path.join(out, animations[0])
    catalogue = os.path.join(out, os.path.splitext(animations[0])[0] + ".CATL")
    # Every laser frame of a host frame is written (a host frame may hold several).
    pictures = sorted(listdir(catalogue)) if os.path.isdir(catalogue) else []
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


def snapshot(folder):
    """Every file below `folder` by its path relative to it, with its bytes."""
    files = {}
    for top, _, names in walk(folder):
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

    fake, address = start_fake(fake_controller,
                                ("--reset-frames-after", str(max(sent // 2, 1))))
    if not check(fake is not None, "failing: no fake controller: %s" % address):
        return
    try:
        failed = render(vorpane, plugin, scene, out, config, extra, address, cwd=work)
    finally:
        fake.communicate(timeout=60)
    said = failed.stderr
    check(failed.returncode == 1, "failing: exit %d\n%s" % (failed.returncode, said[-2000:]))
    # The frame that failed, and why: the link's words for the connection reset.
    at = re.search(r"^vorpane: rendering frame (\d+) failed: \S.*$", said, re.M)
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


def png_rows(path):
    """The rows of a PNG written by the host (16-bit RGBA): (width, height, rows), each row a
    bytearray of 8 bytes a pixel, big-endian channels; None for another kind of file."""
    data = read(path)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (16, 6):
                return None
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride, bpp = width * 8, 8
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up, corner = previous[i], previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                    else corner)) & 255
        rows.append(row)
        previous = row
    return width, height, rows


def lit_pixels(path):
    """The pixels of a frame PNG (16-bit RGBA, as the host writes them) with a colour channel
    above a sixteenth of full, as a set of (x, y)."""
    picture = png_rows(path)
    if picture is None:
        return None
    width, _, rows = picture
    lit = set()
    for y, row in enumerate(rows):
        for x in range(width):
            if max(row[x * 8], row[x * 8 + 2], row[x * 8 + 4]) >= 16:
                lit.add((x, y))
    return lit


def check_lit(pngs, what):
    for png in pngs:
        lit = lit_pixels(png)
        check(lit is not None and len(lit) > 0, "%s: %s has no lines" % (what, png))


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
        # One progress line per host frame, in order; nothing else but the program's own
        # messages (the renderer's warnings).
        progress = [line for line in result.stderr.splitlines()
                    if not line.startswith("vorpane: ")]
        counted = [re.match(r"frame -?\d+ \((\d+) of %d\) rendered in \d+\.\d\d s; "
                            r"\d+\.\d+ frames/s, \d+:\d\d:\d\d left$" % frames, line)
                   for line in progress]
        check(all(counted) and [int(m.group(1)) for m in counted] == list(range(1, frames + 1)),
              "%s: %d progress lines for %d frames:\n%s" % (name, len(progress), frames,
                                                            "\n".join(progress[:20])))
        pngs = sorted(listdir(os.path.join(out, "frames")))
        check(len(pngs) == frames, "%s: %d PNG files for %d frames" % (name, len(pngs), frames))
        check_lit([os.path.join(out, "frames", png) for png in pngs], name)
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


def rendered_pngs(vorpane, plugin, description, work, config, name):
    """Renders the description text; the frame PNGs it wrote (None when the render failed)."""
    scene = os.path.join(work, name + ".vpscene")
    with open(scene, "w") as f:
        f.write(description)
    out = os.path.join(work, name)
    result = render(vorpane, plugin, scene, out, config)
    if not check(result.returncode == 0, "%s: exit %d\n%s" % (name, result.returncode,
                                                              result.stderr[-2000:])):
        return None
    folder = os.path.join(out, "frames")
    return [os.path.join(folder, png) for png in sorted(listdir(folder))]


def glb_mesh_nodes(path):
    """The names of a binary glTF file's nodes that hold meshes."""
    data = read(path)
    length = struct.unpack("<I", data[12:16])[0]
    document = json.loads(data[20:20 + length])
    return [node["name"] for node in document["nodes"] if "mesh" in node]


def columns(lit, left):
    """The columns lit in the left or right half of a 640-wide frame."""
    xs = [x for x, _ in lit if (x < 320) == left]
    return max(xs) - min(xs) + 1 if xs else 0


def check_pictures(vorpane, plugin, source, work, config):
    # Only the boxes have hard edges: the knot's, planes' and spheres' neighbouring faces meet
    # at less than 25 degrees, below the import's smoothing angle, so they have no creases at
    # 30 degrees and their facets are creases at 10.
    scenes = os.path.join(source, "tests", "host", "scenes")
    rows = [("boxes_10k", "", True), ("knot_10k", "", False), ("planes_10k", "", False),
            ("spheres_10k", "", False), ("knot_10k", " smoothing 10", True)]
    for name, smoothing, lines in rows:
        glb = os.path.join(scenes, name + ".glb")
        text = ['import "%s"%s' % (glb, smoothing)]
        text += ['modifier "%s" vorPaneMax EnSilhouette off EnLocalSilhouette off EnBoundary off '
                 'EnMatID off EnCrease on' % node for node in glb_mesh_nodes(glb)]
        what = "%s with creases only%s" % (name, smoothing)
        pngs = rendered_pngs(vorpane, plugin, "\n".join(text) + "\n", work, config,
                             name + "_creases" + smoothing.replace(" ", "_"))
        if pngs is None:
            continue
        if lines:
            check_lit(pngs, what)
        else:
            check(all(lit_pixels(png) == set() for png in pngs), what + ": lines")

    paced = rendered_pngs(vorpane, plugin, 'import "%s"\nfps 120\nrange 0 5\n'
                          'render frames range\n' % os.path.join(scenes, "spheres_10k.glb"),
                          work, config, "paced")
    if paced is not None:
        check(len(paced) == 6, "paced: %d PNG files" % len(paced))
        check_lit(paced, "paced")

    # Box A near the camera on the left, box B far on the right, both 2 wide.
    boxes = ("box A 2 2 2 at -4 0 0\nbox B 2 2 2 at 4 0 -20\n"
             "camera Eye fov 60 %s clip 1 100 at 0 1 20 target 0 1 0 up 0 1 0\n"
             "view camera Eye\nrender size 640 480\n")
    widths = {}
    for projection in ("ortho width 24", ""):
        pngs = rendered_pngs(vorpane, plugin, boxes % projection, work, config,
                             "boxes_" + (projection.split()[0] if projection else "perspective"))
        if pngs:
            lit = lit_pixels(pngs[0])
            widths[projection] = (columns(lit, True), columns(lit, False))
    near, far = widths.get("ortho width 24", (0, 0))
    check(near > 20 and abs(near - far) <= 2,
          "orthographic: the boxes draw %d and %d columns wide" % (near, far))
    near, far = widths.get("", (0, 0))
    check(near > 20 and far < near * 0.8,
          "perspective: the boxes draw %d and %d columns wide" % (near, far))

    # The same view at two scales.
    tiny = rendered_pngs(vorpane, plugin, "box A 0.001 0.001 0.001\ncamera Eye fov 45 clip "
                         "0.0001 1 at 0.003 0.004 0.005 target 0 0 0\nview camera Eye\n"
                         "render size 640 480\n", work, config, "tiny")
    large = rendered_pngs(vorpane, plugin, "box A 1 1 1\ncamera Eye fov 45 clip 0.1 1000 at 3 "
                          "4 5 target 0 0 0\nview camera Eye\nrender size 640 480\n", work,
                          config, "large")
    if tiny and large:
        a, b = lit_pixels(tiny[0]), lit_pixels(large[0])
        check(len(b) > 100 and len(a ^ b) <= len(b) // 50,
              "a 1 mm box lights %d pixels, a 1 m one %d, %d of them differ"
              % (len(a), len(b), len(a ^ b)))


def write_deep_gltf(path, depth):
    """A glTF file whose nodes hang in one chain `depth` deep, each a step along x from its
    parent (5 in all), with a unit box at the end."""
    corners = [(x, y, z) for z in (0.0, 1.0) for y in (0.0, 1.0) for x in (0.0, 1.0)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 4, 6, 2), (1, 3, 7, 5), (0, 1, 5, 4), (2, 6, 7, 3)]
    indices = [i for a, b, c, d in quads for i in (a, b, c, a, c, d)]
    data = (struct.pack("<24f", *[v for corner in corners for v in corner])
            + struct.pack("<36H", *indices))
    nodes = [{"name": "n%d" % i, "translation": [5.0 / depth, 0, 0], "children": [i + 1]}
             for i in range(depth)]
    nodes.append({"name": "Box", "mesh": 0})
    document = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": nodes,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
             "min": [0, 0, 0], "max": [1, 1, 1]},
            {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96},
                        {"buffer": 0, "byteOffset": 96, "byteLength": 72}],
        "buffers": [{"byteLength": len(data), "uri": "data:application/octet-stream;base64,"
                     + base64.b64encode(data).decode()}],
    }
    with open(path, "w") as f:
        json.dump(document, f)


def check_deep_scenes(vorpane, plugin, work, config):
    """Scenes whose nodes hang in long chains: a glTF file 20,000 deep, and a description 10,000
    deep with its box, a light that casts shadows and the box's colour from the light at the
    end; the description saved and the saved scene rendered. Each draws the box."""
    camera = "camera Eye fov 45 at 8 -6 5 target 5 0 0 up 0 0 1\nview camera Eye\n"
    gltf = os.path.join(work, "deep.gltf")
    write_deep_gltf(gltf, 20000)
    pngs = rendered_pngs(vorpane, plugin, 'import "%s"\n%srender size 320 240\n'
                         % (gltf, camera), work, config, "deep_gltf")
    if pngs is not None:
        check_lit(pngs, "a glTF chain 20,000 deep")

    depth = 10000
    lines = ["node N0"] + ["node N%d parent N%d at 0.0005 0 0" % (i, i - 1)
                           for i in range(1, depth)]
    lines += ["box B 1 1 1 parent N%d" % (depth - 1),
              "light Sun omni at 0 0 10 shadow parent N%d" % (depth - 1),
              "modifier B vorPaneMax ColorSource 7", camera + "render size 320 240"]
    description = "\n".join(lines) + "\n"
    pngs = rendered_pngs(vorpane, plugin, description, work, config, "deep_description")
    if pngs is not None:
        check_lit(pngs, "a description 10,000 deep")
    saved = os.path.join(work, "deep.vps")
    run = subprocess.run([vorpane, "save", os.path.join(work, "deep_description.vpscene"),
                          saved, "--plugin", plugin, "--quiet"], env=environment(config),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    if check(run.returncode == 0, "saving the deep description: exit %d\n%s"
             % (run.returncode, run.stderr[-2000:])):
        out = os.path.join(work, "deep_saved")
        result = render(vorpane, plugin, saved, out, config)
        if check(result.returncode == 0, "the saved deep scene: exit %d\n%s"
                 % (result.returncode, result.stderr[-2000:])):
            folder = os.path.join(out, "frames")
            check_lit([os.path.join(folder, png) for png in sorted(listdir(folder))],
                      "the saved deep scene")


def check_refused_and_unwritable(vorpane, plugin, scene, work, config):
    """Frames that go to a laser nobody answers for are retried, then the box cancels (nobody at
    the terminal to ask) and the render fails; an output folder below a file gives 5."""
    refused = render(vorpane, plugin, scene, os.path.join(work, "refused"), config,
                     {"vorPaneMaxZdv": "1"})
    check(refused.returncode == 1, "refused conversion: exit %d" % refused.returncode)
    check("Rendering failed! Retry 6..." in refused.stderr
          and "vorpane: rendering frame 0 failed" in refused.stderr
          and "vorpane: error: the laser device '127.0.0.1' did not answer, and the render sends "
          "its frames to it" in refused.stderr,
          "refused conversion says\n" + refused.stderr[-2000:])

    blocker = os.path.join(work, "blocker")
    with open(blocker, "w") as f:
        f.write("a file")
    unwritable = render(vorpane, plugin, scene, os.path.join(blocker, "out"), config)
    check(unwritable.returncode == 5, "unwritable folder: exit %d" % unwritable.returncode)


# A scene of one box seen by a camera, for renders that are about their files.
BOX_SCENE = ("box A 1 1 1\ncamera Eye fov 45 clip 0.1 100 at 3 4 5 target 0 0 0\n"
             "view camera Eye\nrender size 160 120\n")


def write_scene(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def check_not_offered(vorpane, plugin, work, config):
    """The ILDA output switched on by the scene and the Lpv output by a variable are named, with
    their files, as the render starts and in its summary; the render writes everything else and
    ends with 5, and neither file exists."""
    folder = os.path.join(work, "offered")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + 'renderer ildaOutput=on ildaFile="k.ild"\n')
    out = os.path.join(folder, "out")
    result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxLpv": "1"})
    said = result.stderr
    check(result.returncode == 5, "not offered: exit %d\n%s" % (result.returncode, said[-2000:]))
    for output in ("ILDA output '%s'" % os.path.join(folder, "k.ild"),
                   "Lpv output '%s'" % os.path.join(out, "show.lpv")):
        check("vorpane: the %s is not written: the renderer does not offer it" % output in said
              and "vorpane: not written, as the renderer does not offer it: the %s" % output
              in said, "not offered: no word of the %s in\n%s" % (output, said[-2000:]))
    check(listdir(os.path.join(out, "frames")) == ["show0000.png"],
          "not offered: frames %s" % listdir(out))
    check(not os.path.exists(os.path.join(folder, "k.ild"))
          and not os.path.exists(os.path.join(out, "show.lpv")), "not offered: a file was made")


def check_names(vorpane, plugin, work, config):
    """An SWF movie named by the scene goes there: a relative name relative to the scene, an
    absolute one as it stands; one the scene does not name goes into --out under the scene's
    name, and vorPaneMaxDest puts every output into its folder. No controller answers the device
    these renders name: the summary warns, and the render ends with 0."""
    folder = os.path.join(work, "names")
    absolute = os.path.join(work, "elsewhere", "absolute.swf")
    out = os.path.join(folder, "out")
    dest = os.path.join(work, "dest")
    rows = [("relative", 'swfFile="movies/relative.swf"', {},
             os.path.join(folder, "movies", "relative.swf")),
            ("absolute", 'swfFile="%s"' % absolute, {}, absolute),
            ("unnamed", "", {}, os.path.join(out, "unnamed.swf")),
            ("dest", 'swfFile="movies/dest.swf"', {"vorPaneMaxDest": dest},
             os.path.join(dest, "dest.swf"))]
    for name, setting, extra, movie in rows:
        scene = write_scene(os.path.join(folder, name + ".vpscene"),
                            BOX_SCENE + "renderer swfOutput=on %s\n" % setting)
        # Each scene into a folder of its own: a render's frames are its scene's.
        result = render(vorpane, plugin, scene, out if name == "unnamed" else out + "-" + name,
                        config, extra)
        if not check(result.returncode == 0, "names %s: exit %d\n%s"
                     % (name, result.returncode, result.stderr[-2000:])):
            continue
        check(os.path.isfile(movie) and "wrote '%s'" % movie in result.stdout,
              "names %s: no movie %s\n%s" % (name, movie, result.stdout[-2000:]))
        check("vorpane: warning: the laser device '127.0.0.1' did not answer (nothing of this "
              "render went to it)" in result.stderr, "names %s: no warning of the device in\n%s"
              % (name, result.stderr[-2000:]))
    check(sorted(listdir(out)) == ["frames", "unnamed.swf"],
          "names: --out holds %s" % sorted(listdir(out)))


def check_names_beyond_the_code_page(vorpane, plugin, work, config):
    """The renderer's file names are Windows-1252, and its outputs are named after the scene. A
    scene in a folder with a character beyond it renders whole, its outputs named after it
    (never "Default", where two such scenes would meet), through `render`, `preview --render` and
    a scene saved there; a scene whose own name has such a character is refused by `render`,
    `preview --render` and `save` before anything is written, the message naming the name."""
    folder = os.path.join(work, "beyond")
    inside = write_scene(os.path.join(folder, "caf\u00e9\u65e5\u672c", "s.vpscene"),
                         BOX_SCENE + "renderer swfOutput=on\n")
    named = write_scene(os.path.join(folder, "\u043a\u043e\u043f\u0438\u044f.vpscene"),
                        BOX_SCENE + "renderer swfOutput=on\n")
    saved = os.path.join(os.path.dirname(inside), "t.vps")
    renamed = os.path.join(folder, "\u65e5\u672c.vps")
    device = ["--device", "127.0.0.1"]
    no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}

    def out(name):
        return os.path.join(folder, "out-" + name)

    # name, command, exit code, the movie (None: refused, the --out not made), what it says
    refused = "cannot be given to it: it holds a character the renderer's file names cannot hold"
    rows = [
        ("render inside", ["render", inside, "--out", out("render")], 0, "s.swf", ""),
        ("preview inside", ["preview", inside, "--render", "--out", out("preview")], 0, "s.swf",
         ""),
        ("save inside", ["save", inside, saved], 0, None, ""),
        ("render the saved scene", ["render", saved, "--out", out("saved")], 0, "t.swf", ""),
        ("render named", ["render", named, "--out", out("named")], 3, None,
         "the scene's name '\u043a\u043e\u043f\u0438\u044f.vpscene' " + refused),
        ("preview named", ["preview", named, "--render", "--out", out("pnamed")], 3, None,
         "the scene's name '\u043a\u043e\u043f\u0438\u044f.vpscene' " + refused),
        ("save as named", ["save", inside, renamed], 5, None,
         "the scene's name '\u65e5\u672c.vps' " + refused),
    ]
    for name, words, code, movie, said in rows:
        result = subprocess.run([vorpane] + words + (device if words[0] != "save" else [])
                                + ["--plugin", plugin],
                                env=environment(config, no_leak_check),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=600)
        what = "beyond the code page, %s: exit %d\n%s" % (name, result.returncode,
                                                          result.stderr[-2000:])
        if not check(result.returncode == code and said in result.stderr, what):
            continue
        if "--out" in words:
            target = words[words.index("--out") + 1]
            if movie is None:
                check(not os.path.exists(target), what + "\n--out was made")
            else:
                stem = os.path.splitext(movie)[0]
                check(sorted(os.listdir(target)) == (["frames", "preview", movie]
                                                     if words[0] == "preview"
                                                     else ["frames", movie]) and
                      frames_of(target) == [stem + "0000.png"],
                      what + "\n--out holds %s" % entries(target))
        elif code == 0:
            check(os.path.isfile(words[2]), what + "\nnot saved")
        else:
            check(not os.path.exists(words[2]), what + "\nsaved all the same")


def frames_of(out):
    folder = os.path.join(out, "frames")
    return sorted(listdir(folder)) if os.path.isdir(folder) else []


def render_set(out):
    """What the render's set in `out` is: its frames, the movie's frame count, the pictures in
    the catalogue folder and the pictures the animation file lists."""
    catalogue = os.path.join(out, "show.CATL")
    pictures = sorted(os.path.splitext(p)[0] for p in listdir(catalogue)) \
        if os.path.isdir(catalogue) else []
    animation = os.path.join(out, "show.ani")
    listed = sorted(set(m.decode() for m in re.findall(rb"show\d{4}", read(animation)))) \
        if os.path.exists(animation) else []
    movie = os.path.join(out, "show.swf")
    count = swfparser.parsefile(movie).header.FrameCount if os.path.exists(movie) else -1
    return {"frames": frames_of(out), "movie": count, "pictures": pictures, "listed": listed}


def kill_render_at(vorpane, plugin, scene, out, config, extra, device, step, err):
    """A render of `scene` into `out` stopped before step `step` of its commit
    (VORPANE_TEST_STOP_AT_REPLACE) and killed there, its errors into the file `err`; whether it
    stopped there (False: it ended on its own)."""
    env = environment(config, extra)
    env["VORPANE_TEST_STOP_AT_REPLACE"] = str(step)
    with open(err, "w") as said:
        killed = subprocess.Popen([vorpane, "render", scene, "--out", out, "--device", device,
                                   "--plugin", plugin], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=said)
        _, status = os.waitpid(killed.pid, os.WUNTRACED)
        stopped = os.WIFSTOPPED(status)
        if stopped:
            os.kill(killed.pid, 9)
            os.waitpid(killed.pid, 0)
        killed.returncode = -9
    return stopped


def check_killed_while_in_place(vorpane, plugin, work, config, fake_controller):
    """A render of two frames over the set of a render of four (frames, movie, animation file,
    pictures), stopped and killed before its Nth move of the set; the next run into the folder
    (a render that stops at once, for want of a device) completes the set first: the folder then
    holds the two-frame render's set whole."""
    folder = os.path.join(work, "kill")
    out = os.path.join(folder, "out")
    scene = os.path.join(folder, "show.vpscene")
    extra = {"vorPaneMaxZdv": "1", "vorPaneMaxSwf": "1"}
    # The steps: the journal; the moves of the frames' folder, the pictures' folder, the
    # animation file and the movie; the journal's deletion.
    for stop in (3, 5):
        fake, address = start_fake(fake_controller)
        if not check(fake is not None, "kill: no fake controller: %s" % address):
            return
        try:
            write_scene(scene, BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
            earlier = render(vorpane, plugin, scene, out, config, extra, address)
            if not check(earlier.returncode == 0, "kill: the earlier render: exit %d\n%s"
                         % (earlier.returncode, earlier.stderr[-2000:])):
                return
            before = render_set(out)
            check(len(before["frames"]) == 4 and before["movie"] == 4, "kill: earlier %s" % before)

            write_scene(scene, BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n")
            stopped = kill_render_at(vorpane, plugin, scene, out, config, extra, address, stop,
                                     os.path.join(folder, "killed.err"))
        finally:
            fake.communicate(timeout=60)
        if not check(stopped, "kill at move %d: the render did not stop there\n%s"
                     % (stop, read(os.path.join(folder, "killed.err"))[-2000:])):
            continue
        mixed = render_set(out)
        check(mixed != before, "kill at move %d: nothing moved yet: %s" % (stop, mixed))
        if stop == 5:
            # Its journal under the id of a process that runs (this one): the lock tells that
            # nobody holds it, whatever the id says.
            for name in listdir(out):
                if name.endswith(".moves"):
                    os.rename(os.path.join(out, name), os.path.join(
                        out, re.sub(r"~vp[0-9A-F]{8}-", "~vp%08X-" % os.getpid(), name)))

        # The next run: no device remembered, so its renderer refuses to start.
        fresh = os.path.join(folder, "fresh-config")
        os.makedirs(fresh, exist_ok=True)
        nxt = subprocess.run([vorpane, "render", scene, "--out", out, "--plugin", plugin],
                             env=environment(fresh), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=600)
        check(nxt.returncode == 1, "kill at move %d: the next run: exit %d\n%s"
              % (stop, nxt.returncode, nxt.stderr[-2000:]))
        check("vorpane: completed the outputs in '%s' of an earlier render that was stopped "
              "while it put them in place" % out in nxt.stderr,
              "kill at move %d: the next run says\n%s" % (stop, nxt.stderr[-2000:]))
        after = render_set(out)
        check(after["frames"] == ["show0000.png", "show0001.png"] and after["movie"] == 2
              and after["pictures"] and after["pictures"] == after["listed"],
              "kill at move %d: the folder holds %s (before: %s)" % (stop, after, before))
        leftovers = [name for name in listdir(out) if ".~vp" in name or ".partial" in name]
        check(not leftovers, "kill at move %d: left %s" % (stop, leftovers))


def leftovers_in(folder):
    """The names in `folder` of what writers make on the way: new files, journals, partials."""
    return [name for name in listdir(folder)
            if ".~vp" in name or ".partial" in name or name.endswith(".moves")]


def check_two_renders(vorpane, plugin, work, config):
    """Two renders of different scenes into one folder, the second started once the first holds
    the folder, several times: the first ends with 0; the second is refused at once with exit 5
    and a line naming the folder (or, when the first was done already, refused with exit 5 for
    the other scene's frames there, which are not its own to replace, writing nothing).
    The folder then holds the set of the render that ended last with 0, whole: its frames alone
    and its movie, and nothing either made on the way."""
    folder = os.path.join(work, "two")
    out = os.path.join(folder, "out")
    names = ["one", "two"]
    scenes = {name: write_scene(os.path.join(folder, name + ".vpscene"),
                                BOX_SCENE.replace("at 3 4 5", "at %d 4 5" % (3 + i))
                                + "fps 30\nrange 0 %d\nrender frames range\n" % (119 + 40 * i))
              for i, name in enumerate(names)}
    frames = {"one": 120, "two": 160}
    env = environment(config, {"vorPaneMaxSwf": "1"})
    for trial in range(4):
        first, second = names[trial % 2], names[1 - trial % 2]
        # Each trial into a fresh folder: the other scene's frames there would refuse the first.
        shutil.rmtree(out, ignore_errors=True)
        runs = {}
        for name in (first, second):
            said = open(os.path.join(folder, name + ".err"), "w")
            runs[name] = (subprocess.Popen([vorpane, "render", scenes[name], "--out", out,
                                            "--device", "127.0.0.1", "--plugin", plugin,
                                            "--quiet"], env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=said), said)
            # The second starts once the first renders its frames (it holds the folder then).
            partial = os.path.join(out, "frames.partial")
            for _ in range(3000):
                if name == second or os.path.isdir(partial) and listdir(partial):
                    break
                subprocess.run(["sleep", "0.01"])
        codes = {}
        for name, (run, said) in runs.items():
            codes[name] = run.wait(timeout=600)
            said.close()
        errors = {name: read(os.path.join(folder, name + ".err")).decode(errors="replace")
                  for name in names}
        what = "two renders, trial %d (%s first): exits %s\n%s" % (trial, first, codes, errors)
        check(codes[first] == 0, what)
        refused = "vorpane: another render is writing into '%s'" % out
        if codes[second] == 5:
            check(refused in errors[second] or "is not a picture of this render" in errors[second],
                  "%s: the refusal is not said" % what)
            winner = first
        else:
            check(codes[second] == 0, what)
            winner = second
        rendered = frames_of(out)
        check(len(rendered) == frames[winner]
              and all(frame.startswith(winner) for frame in rendered),
              "%s: the folder holds %d frames, %s ... %s" % (what, len(rendered), rendered[:1],
                                                              rendered[-1:]))
        movie = os.path.join(out, winner + ".swf")
        check(os.path.exists(movie)
              and swfparser.parsefile(movie).header.FrameCount == frames[winner],
              "%s: the movie of %s" % (what, winner))
        check(not leftovers_in(out) and not leftovers_in(os.path.join(out, "frames")),
              "%s: left %s" % (what, leftovers_in(out)))


def check_hostile_journals(vorpane, plugin, work, config):
    """Journals written by hand into an output folder and into the folder a scene names for its
    movie, naming files and folders outside them (absolute, relative, through ..) where a journal
    holds plain names of its folder only, and a FIFO named like a journal: each is refused and
    named, the render ends with 0 (writing nothing through them), and every file outside is
    untouched, byte for byte."""
    folder = os.path.join(work, "hostile")
    out = os.path.join(folder, "out")
    movies = os.path.join(folder, "movies")
    victim = os.path.join(folder, "victim")
    os.makedirs(os.path.join(victim, "dir"))
    os.makedirs(out)
    os.makedirs(movies)
    for name, text in (("important.txt", "important"), ("secret", "secret"),
                       (os.path.join("dir", "a"), "a"), (".bashrc", "rc")):
        with open(os.path.join(victim, name), "w") as f:
            f.write(text)
    payload = "payload.~vp7FFFFFF0-00000001.tmp"
    journals = {
        out: "remove\t%s/dir\nfile\t%s/secret\tstolen\t0\n" % (victim, victim),
        movies: "file\t%s\t../victim/.bashrc\t0\ncontents\t../victim/x.~vp7FFFFFF0-00000002.tmp"
                "\tnone\n" % payload,
    }
    planted = []
    for place, lines in journals.items():
        with open(os.path.join(place, payload), "w") as f:
            f.write("payload")
        path = os.path.join(place, "replace.~vp7FFFFFF0-00000001.moves")
        info = os.stat(place)
        with open(path, "w") as f:
            f.write("vorpane replace set 5\nset\t%s\nplace\t%d\t%d\t%s\n"
                    % ("0" * 32, info.st_dev, info.st_ino, place) + lines + "end\n")
        planted.append(path)
    fifo = os.path.join(out, "replace.~vp7FFFFFF0-00000002.moves")
    os.mkfifo(fifo)
    planted.append(fifo)
    before = snapshot(victim)
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + 'renderer swfOutput=on swfFile="movies/show.swf"\n')
    result = render(vorpane, plugin, scene, out, config)
    check(result.returncode == 0, "hostile journals: exit %d\n%s"
          % (result.returncode, result.stderr[-3000:]))
    for path in planted:
        check("refused the journal '%s'" % path in result.stderr
              or "The journal %s" % path in result.stderr,
              "hostile journals: %s is not named in\n%s" % (path, result.stderr[-3000:]))
        check(os.path.lexists(path), "hostile journals: %s went" % path)
    check(snapshot(victim) == before, "hostile journals: the victim's files changed")
    check(not os.path.exists(os.path.join(out, "stolen")), "hostile journals: a file moved in")
    check(os.path.exists(os.path.join(movies, "show.swf")) and frames_of(out) == ["show0000.png"],
          "hostile journals: the render's outputs are missing")


def movie_frames(path):
    """The frame count of the SWF movie `path`; -1 when there is none."""
    return swfparser.parsefile(path).header.FrameCount if os.path.exists(path) else -1


def journals_in(*folders):
    return [os.path.join(folder, name) for folder in folders if os.path.isdir(folder)
            for name in listdir(folder) if name.endswith(".moves")]


def check_set_across_folders(vorpane, plugin, work, config):
    """A render of two frames over the set of a render of four whose movie lies in a folder of
    its own (swfFile), killed before each step of its commit (the two folders' journals, the
    frames' and the movie's moves, the journals' deletions): the next run into either folder,
    even one whose scene fails to load, leaves one whole set in both folders, the earlier
    render's when the kill came before the last journal was written and the killed render's
    after it, and says it completed outputs only for the killed render's; a run into the other
    folder then leaves no journal and nothing the writers made on the way."""
    folder = os.path.join(work, "across")
    out = os.path.join(folder, "out")
    movies = os.path.join(folder, "movies")
    scene = os.path.join(folder, "show.vpscene")
    broken = write_scene(os.path.join(folder, "broken.vpscene"), "box\n")
    movie = 'renderer swfOutput=on swfFile="movies/show.swf"\n'
    for stop in range(1, 8):
        what = "across folders, killed before step %d" % stop
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(movies, ignore_errors=True)
        write_scene(scene, BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n" + movie)
        earlier = render(vorpane, plugin, scene, out, config)
        if not check(earlier.returncode == 0, "%s: the earlier render: exit %d\n%s"
                     % (what, earlier.returncode, earlier.stderr[-2000:])):
            return
        write_scene(scene, BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n" + movie)
        stopped = kill_render_at(vorpane, plugin, scene, out, config, {}, "127.0.0.1", stop,
                                 os.path.join(folder, "killed.err"))
        if stop == 7:
            check(not stopped, "%s: the commit has more than six steps" % what)
            continue
        if not check(stopped, "%s: the render did not stop there\n%s"
                     % (what, read(os.path.join(folder, "killed.err"))[-2000:])):
            continue
        expected = "earlier" if stop <= 2 else "killed"
        said = ""
        for into in ((out, movies) if stop % 2 else (movies, out)):
            nxt = subprocess.run([vorpane, "render", broken, "--out", into, "--plugin", plugin],
                                 env=environment(config), stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=600)
            said += nxt.stderr
            check(nxt.returncode == 3, "%s: the run into %s: exit %d\n%s"
                  % (what, into, nxt.returncode, nxt.stderr[-2000:]))
            frames, count = len(frames_of(out)), movie_frames(os.path.join(movies, "show.swf"))
            whole = {(4, 4): "earlier", (2, 2): "killed"}.get((frames, count), "mixed")
            check(whole == expected, "%s: after the run into %s the folders hold %d frames and "
                  "a movie of %d: %s, not %s" % (what, into, frames, count, whole, expected))
        check(("vorpane: completed the outputs" in said) == (expected == "killed"),
              "%s: the runs say\n%s" % (what, said[-2000:]))
        check(not journals_in(out, movies) and not leftovers_in(out) and not leftovers_in(movies),
              "%s: left %s" % (what, leftovers_in(out) + leftovers_in(movies)))


def check_links_and_names(vorpane, plugin, work, config):
    """Links are names, never doors, and what a render finds is refused when it does not fit:
    each row makes a folder, renders into it with the movie on (as often as the row says) and
    checks the exit codes, what is said, and that the files a link leads to stay byte for byte.
    --out through a link renders three times like its real path; an SWF name, DIR/frames or
    DIR/frames.partial that is a link is refused with exit 5, naming it; a journal holding a
    10 MB name is refused in a short warning that names it, and the render goes on; an output
    folder moved after a render was killed in its commit is still that render's set."""
    user = os.path.join(work, "user")
    os.makedirs(os.path.join(user, "mydata"))
    with open(os.path.join(user, "precious.bin"), "wb") as f:
        f.write(b"precious")
    with open(os.path.join(user, "mydata", "keep.txt"), "wb") as f:
        f.write(b"keep")
    scene = write_scene(os.path.join(work, "links", "show.vpscene"), BOX_SCENE)

    def link(target, name):
        os.makedirs(os.path.dirname(name), exist_ok=True)
        os.symlink(target, name)

    def journal(out):
        os.makedirs(out)
        info = os.stat(out)
        with open(os.path.join(out, "replace.~vp7FFFFFF0-00000001.moves"), "w") as f:
            f.write("vorpane replace set 5\nset\t%s\nplace\t%d\t%d\t%s\nremove\t%s\nend\n"
                    % ("0" * 32, info.st_dev, info.st_ino, out, "a" * (10 << 20)))

    def killed(out):
        # Killed before its commit's third step (the journal and the frames' move made).
        first = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
        check(first.returncode == 0, "moved: the earlier render: exit %d" % first.returncode)
        check(kill_render_at(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"},
                             "127.0.0.1", 3, os.path.join(work, "links", "killed.err")),
              "moved: the render did not stop")
        os.rename(out, out + ".moved")

    rows = [
        {"what": "--out through a link", "runs": 3, "exit": 0,
         "setup": lambda out: (os.makedirs(out + ".real"), os.symlink(out + ".real", out)),
         "said": None, "real": ".real"},
        {"what": "an SWF name that is a link", "runs": 1, "exit": 5,
         "setup": lambda out: link(os.path.join(user, "precious.bin"),
                                   os.path.join(out, "show.swf")),
         "said": "vorpane: cannot write '{out}/show.swf': it is a symbolic link"},
        {"what": "DIR/frames a link", "runs": 1, "exit": 5,
         "setup": lambda out: link(os.path.join(user, "mydata"), os.path.join(out, "frames")),
         "said": "vorpane: '{out}/frames' is a symbolic link"},
        {"what": "DIR/frames.partial a link", "runs": 1, "exit": 5,
         "setup": lambda out: link(os.path.join(user, "mydata"),
                                   os.path.join(out, "frames.partial")),
         "said": "vorpane: '{out}/frames.partial' is a symbolic link"},
        {"what": "a 10 MB journal name", "runs": 1, "exit": 0, "setup": journal,
         "said": "vorpane: warning: refused the journal '{out}/replace.~vp7FFFFFF0-00000001.moves'"
                 ": it holds a name or path longer than its file system allows"},
        {"what": "a moved output folder after a kill", "runs": 1, "exit": 0, "setup": killed,
         "into": ".moved", "said": "vorpane: completed the outputs in '{out}.moved'",
         "real": ".moved"},
    ]
    before = snapshot(user)
    for number, row in enumerate(rows):
        out = os.path.join(work, "links", "out%d" % number)
        row["setup"](out)
        for run in range(row["runs"]):
            result = render(vorpane, plugin, scene, out + row.get("into", ""), config,
                            {"vorPaneMaxSwf": "1"})
            what = "%s, run %d: exit %d" % (row["what"], run + 1, result.returncode)
            check(result.returncode == row["exit"], "%s\n%s" % (what, result.stderr[-2000:]))
            check(len(result.stderr) < 4000, "%s: says %d bytes" % (what, len(result.stderr)))
            if row["said"] is not None:
                check(row["said"].format(out=out) in result.stderr,
                      "%s: does not say %s in\n%s" % (what, row["said"].format(out=out),
                                                      result.stderr[-2000:]))
        if "real" in row:
            real = out + row["real"]
            check(frames_of(real) == ["show0000.png"]
                  and movie_frames(os.path.join(real, "show.swf")) == 1
                  and not [n for n in leftovers_in(real) if n != "frames.partial"],
                  "%s: the real folder holds %s" % (row["what"], sorted(listdir(real))))
        check(snapshot(user) == before, "%s: the user's files changed" % row["what"])
    check(os.path.islink(os.path.join(work, "links", "out1", "show.swf")),
          "an SWF name that is a link: the link went")


def run_stopped_at(vorpane, plugin, command, config, extra, stop, change, signal_=None,
                   device="127.0.0.1", prefix=()):
    """`vorpane COMMAND` (after the words `prefix`, which exec it) stopped where `stop` says (a
    pair of a stop point's variable and its value), where `change()` acts and `signal_` (when
    given) is sent to it, then let go on; its result, or None when it never stopped there."""
    env = environment(config, extra)
    env[stop[0]] = str(stop[1])
    run = subprocess.Popen(list(prefix) + [vorpane] + command + ["--device", device, "--plugin",
                                                                 plugin],
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    _, status = os.waitpid(run.pid, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        run.returncode = os.waitstatus_to_exitcode(status)
        return None
    change()
    if signal_ is not None:
        os.kill(run.pid, signal_)
    os.kill(run.pid, 18)  # SIGCONT
    out, err = run.communicate(timeout=600)
    return subprocess.CompletedProcess(run.args, run.returncode, out, err)


def run_changed_at_frame(vorpane, plugin, command, config, extra, frame, change, signal_=None,
                         device="127.0.0.1"):
    """`vorpane COMMAND` stopped before its frame `frame` (VORPANE_TEST_STOP_AT_FRAME), where
    `change()` changes names under it and `signal_` (when given) is sent to it, then let go on;
    its result, or None when it never stopped there."""
    return run_stopped_at(vorpane, plugin, command, config, extra,
                          ("VORPANE_TEST_STOP_AT_FRAME", frame), change, signal_, device)


def check_names_changed_during_frames(vorpane, plugin, work, config, fake_controller):
    """Names changed while the frames run, or planted before, never lead a write outside the
    folders the run took, and a failure is never said as success. One table, each row a run with
    what a user does, its exit code, what it says and the names that must be links or regular
    files afterwards; the user's folder the links lead to stays byte for byte (an ended writer's
    file there included, which a sweep through a link would delete):
    - `preview --render` with a link and a FIFO at its pictures' names in DIR/preview.partial,
      the folder it writes them into, whose entries go into DIR/preview: refused before it
      writes anything, as DIR/frames.partial would be (the run neither writes through the link
      nor hangs on the FIFO), the link left as it was;
    - DIR/frames.partial moved while the frames run, a link put at its name: the frames go on
      into the folder the render took, and the commit refuses what is at the name now (exit 5,
      naming it), the earlier frames kept;
    - a link put at the movie's name while the frames run, then Ctrl+C: the partial movie is made
      in the folder taken and kept under its ".partial" name, the link left as it is;
    - the partial catalogue of the controller's pictures moved while the frames run, a link put
      at its name, over an earlier render's catalogue: the commit refuses it (exit 5) and says
      why once, naming the catalogue."""
    folder = os.path.join(work, "changed")
    user = os.path.join(folder, "user")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")

    def plant_preview(out):
        partial = os.path.join(out, "preview.partial")
        os.makedirs(partial)
        os.symlink(os.path.join(user, "notes.txt"), os.path.join(partial, "show0001.png"))
        os.mkfifo(os.path.join(partial, "show0002.png"))

    def flip_partial(out):
        os.rename(os.path.join(out, "frames.partial"), os.path.join(out, "frames.moved"))
        os.symlink(user, os.path.join(out, "frames.partial"))

    def link_movie(out):
        os.symlink(os.path.join(user, "movie.swf"), os.path.join(out, "show.swf"))

    def flip_catalogue(out):
        os.rename(os.path.join(out, "show.partial.CATL"), os.path.join(out, "moved.CATL"))
        os.symlink(user, os.path.join(out, "show.partial.CATL"))

    rows = [
        # What DIR/preview.partial holds goes into DIR/preview: a link or a FIFO there at a
        # picture's name refuses the render, as in DIR/frames.partial, and stays as it was.
        {"what": "preview: a link and a FIFO at pictures' names", "before": plant_preview,
         "command": ["preview", scene, "--render"], "exit": 5,
         "said": "vorpane: '{out}/preview.partial/show0001.png' is not a picture of this render",
         "files": ["frames/show0000.png"], "links": ["preview.partial/show0001.png"]},
        {"what": "DIR/frames.partial moved, a link put at its name", "at": 2,
         "change": flip_partial, "command": ["render", scene], "exit": 5,
         "said": "vorpane: cannot write '{out}/frames.partial': it is no longer the folder the "
                 "render wrote its frames into",
         "files": ["frames/show0000.png", "frames.moved/show0003.png"],
         "links": ["frames.partial"]},
        {"what": "a link at the movie's name, then Ctrl+C", "at": 2, "change": link_movie,
         "signal": 2, "command": ["render", scene], "extra": {"vorPaneMaxSwf": "1"},
         "exit": 130, "said": "stopped", "files": ["show.partial.swf"], "links": ["show.swf"]},
        {"what": "the partial catalogue moved, a link put at its name", "at": 2,
         "change": flip_catalogue, "command": ["render", scene], "controller": True,
         "extra": {"vorPaneMaxZdv": "1"}, "exit": 5,
         "said": "vorpane: cannot write '{out}/show.CATL': it is no longer the folder the render "
                 "wrote into",
         "once": "'{out}/show.CATL",
         "files": ["show.CATL/show0001.PIC", "moved.CATL/show0004.PIC"],
         "links": ["show.partial.CATL"]},
    ]
    for number, row in enumerate(rows):
        shutil.rmtree(user, ignore_errors=True)
        os.makedirs(user)
        with open(os.path.join(user, "notes.txt"), "w") as f:
            f.write("the user's notes")
        with open(os.path.join(user, "movie.swf"), "w") as f:
            f.write("the user's movie")
        ended = "movie.swf.~vp7FFFFFF0-00000001.tmp"
        with open(os.path.join(user, ended), "w") as f:
            f.write("an ended writer's")
        before = snapshot(user)
        out = os.path.join(folder, "out%d" % number)
        device, fake = "127.0.0.1", None
        if row.get("controller"):
            fake, device = start_fake(fake_controller)
            if not check(fake is not None, "%s: no fake controller: %s" % (row["what"], device)):
                continue
        earlier = render(vorpane, plugin, scene, out, config,
                         row.get("extra") if fake is not None else None, device)
        check(earlier.returncode == 0, "%s: the earlier render: exit %d"
              % (row["what"], earlier.returncode))
        if "before" in row:
            row["before"](out)
        command = row["command"] + ["--out", out]
        if "at" in row:
            result = run_changed_at_frame(vorpane, plugin, command, config, row.get("extra"),
                                          row["at"], lambda: row["change"](out), row.get("signal"),
                                          device)
        else:
            try:
                result = subprocess.run([vorpane] + command + ["--device", "127.0.0.1",
                                                               "--plugin", plugin],
                                        env=environment(config, row.get("extra")),
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                        timeout=120)
            except subprocess.TimeoutExpired:
                check(False, "%s: the run hung" % row["what"])
                continue
        if fake is not None:
            fake.communicate(timeout=60)
        if not check(result is not None, "%s: the run did not stop at its frame" % row["what"]):
            continue
        said = result.stdout + result.stderr
        if "once" in row:
            check(said.count(row["once"].format(out=out)) == 1, "%s: %s is not named once in\n%s"
                  % (row["what"], row["once"].format(out=out), said[-2000:]))
        check(result.returncode == row["exit"], "%s: exit %d\n%s"
              % (row["what"], result.returncode, said[-2000:]))
        check(row["said"].format(out=out) in said, "%s: does not say %s in\n%s"
              % (row["what"], row["said"].format(out=out), said[-2000:]))
        check(snapshot(user) == before, "%s: the user's folder changed" % row["what"])
        for name in row["files"]:
            path = os.path.join(out, name)
            check(os.path.isfile(path) and not os.path.islink(path),
                  "%s: %s is no regular file" % (row["what"], name))
        for name in row["links"]:
            check(os.path.islink(os.path.join(out, name)), "%s: %s is no link any more"
                  % (row["what"], name))


def check_interrupted_preview(vorpane, plugin, work, config):
    """`preview --render` over an earlier one's set (its frames and its pictures in DIR/preview)
    stopped before its third frame by SIGINT, or killed there: the earlier set stays whole, the
    pictures as the frames, and the next run puts its own set in place whole. A user's file in
    DIR/preview, which a render replaces as a whole, refuses the render before it writes
    anything, naming the file, and so do a screenshot of the run in DIR/frames and a movie the
    scene names in DIR/preview (over the earlier set, and into a fresh DIR, which is not made)."""
    folder = os.path.join(work, "previewed")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
    command = ["preview", scene, "--render"]
    no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    pictures = ["show%04d.png" % i for i in range(4)]

    def run(out):
        return subprocess.run([vorpane] + command + ["--out", out, "--device", "127.0.0.1",
                                                     "--plugin", plugin],
                              env=environment(config, no_leak_check), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=600)

    # The signal lands while the run is stopped before its third frame; it is heard at the
    # renderer's next step, which on a busy machine may come a frame later: what the stop leaves
    # is judged, and the message names the last frame done, and how many were.
    for signal_, code, said in ((2, 130, r"vorpane: stopped by SIGINT after frame (\d+) \((\d+) "
                                          r"frames? done\): the earlier outputs are left as they "
                                          r"were"),
                                (9, -9, "")):
        what = "an interrupted preview render (signal %d)" % signal_
        out = os.path.join(folder, "out%d" % signal_)
        earlier = run(out)
        if not check(earlier.returncode == 0 and
                     sorted(listdir(os.path.join(out, "preview"))) == pictures,
                     "%s: the earlier render: exit %d\n%s" % (what, earlier.returncode,
                                                              earlier.stderr[-2000:])):
            continue
        before = {name: snapshot(os.path.join(out, name)) for name in ("frames", "preview")}
        stopped = run_changed_at_frame(vorpane, plugin, command + ["--out", out], config,
                                       no_leak_check, 3, lambda: None, signal_)
        if not check(stopped is not None, "%s: the run did not stop at its frame" % what):
            continue
        stop = re.search(said, stopped.stderr)
        check(stopped.returncode == code and stop is not None and
              (not stop.groups() or (int(stop.group(1)) + 1 == int(stop.group(2)) and
                                     int(stop.group(2)) >= 2)),
              "%s: exit %d\n%s" % (what, stopped.returncode, stopped.stderr[-2000:]))
        for name in ("frames", "preview"):
            check(snapshot(os.path.join(out, name)) == before[name],
                  "%s: DIR/%s is not the earlier render's: %s" % (
                      what, name, sorted(listdir(os.path.join(out, name)))))
        again = run(out)
        check(again.returncode == 0 and
              sorted(listdir(os.path.join(out, "preview"))) == pictures and
              frames_of(out) == pictures and
              not os.path.exists(os.path.join(out, "preview.partial")),
              "%s: the next render: exit %d, %s\n%s" % (what, again.returncode, entries(out),
                                                        again.stderr[-2000:]))
    out = os.path.join(folder, "out9")
    keep = write_scene(os.path.join(out, "preview", "keep.txt"), "the user's file")
    before = entries(out)
    refused = run(out)
    check(refused.returncode == 5 and
          "vorpane: '%s' is not a picture of this render" % keep in refused.stderr and
          entries(out) == before and read(keep) == b"the user's file",
          "a user's file in DIR/preview: exit %d, %s\n%s" % (refused.returncode, entries(out),
                                                             refused.stderr[-2000:]))
    os.remove(keep)
    # What DIR/preview.partial holds goes into DIR/preview with the render's pictures: a user's
    # picture or file there refuses the render as DIR/frames.partial's does, and stays.
    for name in ("holiday.png", "notes.txt"):
        kept = write_scene(os.path.join(out, "preview.partial", name), "the user's file")
        before = entries(out)
        refused = run(out)
        check(refused.returncode == 5 and
              "vorpane: '%s' is not a picture of this render" % kept in refused.stderr and
              entries(out) == before and read(kept) == b"the user's file",
              "%s in DIR/preview.partial: exit %d, %s\n%s" % (
                  name, refused.returncode, entries(out), refused.stderr[-2000:]))
        os.remove(kept)
    # The screenshot at each name of the render's own outputs, which the render writes or
    # replaces: refused before anything is written, as outputs that meet.
    shots = os.path.join(folder, "shots")
    shot_scene = write_scene(os.path.join(folder, "shot.vpscene"),
                             BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n"
                             'renderer swfOutput=on swfFile="shots/s.swf" controllerFileOutput=on '
                             'controllerFile="shots/s.ani"\n')
    for shot, meeting in (
            ("s.swf", "'{o}/s.swf' (the SWF movie) and '{o}/s.swf' (the screenshot) are one name"),
            ("s.partial.swf", "'{o}/s.partial.swf' (the partial SWF movie) and "
                              "'{o}/s.partial.swf' (the screenshot) are one name"),
            ("s.ani", "'{o}/s.ani' (the controller's animation file) and '{o}/s.ani' (the "
                      "screenshot) are one name"),
            ("s.CATL/x.png", "'{o}/s.CATL/x.png' (the screenshot) lies in '{o}/s.CATL' (the "
                             "controller's catalogue folder)"),
            ("s.partial.CATL/x.png", "'{o}/s.partial.CATL/x.png' (the screenshot) lies in "
                                     "'{o}/s.partial.CATL' (the partial catalogue folder)")):
        shutil.rmtree(shots, ignore_errors=True)
        # The catalogue folders as an earlier render left them, so that the screenshot's folder
        # is there.
        for catalogue in ("s.CATL", "s.partial.CATL"):
            os.makedirs(os.path.join(shots, catalogue))
        before = entries(folder)
        refused = subprocess.run([vorpane, "preview", shot_scene, "--render", "--out", shots,
                                  "--screenshot", os.path.join(shots, shot), "--device",
                                  "127.0.0.1", "--plugin", plugin],
                                 env=environment(config, no_leak_check), stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=600)
        said = "vorpane: the render's outputs meet: " + meeting.format(o=shots)
        check(refused.returncode == 5 and said in refused.stderr and entries(folder) == before,
              "the screenshot at %s: exit %d, %s\n%s" % (shot, refused.returncode,
                                                         entries(folder), refused.stderr[-2000:]))
    # The screenshot of the same run in a folder the render replaces as a whole.
    out = os.path.join(folder, "out2")
    shot = os.path.join(out, "frames", "shot.png")
    before = entries(out)
    refused = subprocess.run([vorpane] + command + ["--out", out, "--screenshot", shot, "--device",
                                                    "127.0.0.1", "--plugin", plugin],
                             env=environment(config, no_leak_check), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=600)
    check(refused.returncode == 5 and
          "vorpane: the screenshot '%s' lies in '%s', a folder the render replaces as a whole"
          % (shot, os.path.join(out, "frames")) in refused.stderr and entries(out) == before,
          "a screenshot in DIR/frames: exit %d, %s\n%s" % (refused.returncode, entries(out),
                                                           refused.stderr[-2000:]))
    # The movie in the preview's folder, which the render replaces as a whole with the frames:
    # refused before anything is written, over the earlier set and into a fresh DIR.
    movie_scene = os.path.join(folder, "movie.vpscene")
    for out in (os.path.join(folder, "out2"), os.path.join(folder, "fresh")):
        write_scene(movie_scene, BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n"
                    'renderer swfOutput=on swfFile="%s"\n' % os.path.join(out, "preview", "m.swf"))
        before = entries(folder)
        refused = subprocess.run([vorpane, "preview", movie_scene, "--render", "--out", out,
                                  "--device", "127.0.0.1", "--plugin", plugin],
                                 env=environment(config, no_leak_check), stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=600)
        said = ("vorpane: the render's outputs meet: '%s' (the SWF movie) lies in '%s' (the "
                "preview folder)" % (os.path.join(out, "preview", "m.swf"),
                                     os.path.join(out, "preview")))
        check(refused.returncode == 5 and said in refused.stderr and entries(folder) == before,
              "the movie in DIR/preview (%s): exit %d, %s\n%s" % (
                  os.path.basename(out), refused.returncode, entries(folder),
                  refused.stderr[-2000:]))


def check_nested_outputs(vorpane, plugin, work, config):
    """A render into DIR/frames while another renders into DIR, and one into DIR while another
    renders into DIR/frames, is refused like one into the same folder (exit 5, naming the folder
    the other holds and its process); the render that holds its folder ends with 0 and its outputs
    are whole."""
    folder = os.path.join(work, "nested")
    out = os.path.join(folder, "out")
    long_scene = write_scene(os.path.join(folder, "long.vpscene"),
                             BOX_SCENE + "fps 30\nrange 0 79\nrender frames range\n")
    short_scene = write_scene(os.path.join(folder, "short.vpscene"), BOX_SCENE)
    env = environment(config)
    for outer, inner in ((out, os.path.join(out, "frames")), (os.path.join(out, "frames"), out)):
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(os.path.join(out, "frames"))
        first = subprocess.Popen([vorpane, "render", long_scene, "--out", outer, "--device",
                                  "127.0.0.1", "--plugin", plugin, "--quiet"], env=env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        # The second starts once the first renders its frames (it holds its folder then).
        partial = os.path.join(outer, "frames.partial")
        for _ in range(3000):
            if os.path.isdir(partial) and listdir(partial):
                break
            subprocess.run(["sleep", "0.01"])
        second = render(vorpane, plugin, short_scene, inner, config)
        what = "nested: %s while %s renders" % (inner, outer)
        # The refusal names the folder the other render holds (the outer one takes DIR/frames
        # too, for a journal of its own there) and the process that holds it.
        held = ("vorpane: another render is writing into '%s' (process %d)" % (inner, first.pid)
                if inner == os.path.join(out, "frames")
                else "vorpane: another render is writing into a folder inside '%s' (process %d)"
                % (inner, first.pid))
        if first.poll() is None:
            check(second.returncode == 5 and held in second.stderr,
                  "%s: exit %d\n%s" % (what, second.returncode, second.stderr[-2000:]))
        _, said = first.communicate(timeout=600)
        check(first.returncode == 0, "%s: the first: exit %d\n%s"
              % (what, first.returncode, said[-2000:]))
        check(len(frames_of(outer)) == 80, "%s: the first's frames: %d"
              % (what, len(frames_of(outer))))



def check_special_and_long_names(vorpane, plugin, work, config):
    """A FIFO at the movie's name is refused with its kind named and exit 5, and stays a FIFO;
    a movie name longer than a file system takes fails the render with the system's text and
    exit 5, says truly that the earlier outputs are left and what it kept, and leaves no
    journal or new file."""
    folder = os.path.join(work, "special")
    out = os.path.join(folder, "out")
    os.makedirs(folder)
    fifo = os.path.join(folder, "fifo.swf")
    os.mkfifo(fifo)
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + 'renderer swfOutput=on swfFile="fifo.swf"\n')
    result = render(vorpane, plugin, scene, out, config)
    check(result.returncode == 5 and "vorpane: cannot write '%s': it is a FIFO, not a regular file or a folder"
          % fifo in result.stderr, "FIFO: exit %d\n%s" % (result.returncode, result.stderr[-2000:]))
    check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "FIFO: it is no FIFO any more")

    earlier = render(vorpane, plugin, write_scene(scene, BOX_SCENE), out, config)
    check(earlier.returncode == 0, "long name: the earlier render: exit %d" % earlier.returncode)
    frames = snapshot(os.path.join(out, "frames"))
    write_scene(scene, BOX_SCENE + 'renderer swfOutput=on swfFile="%s.swf"\n' % ("a" * 300))
    result = render(vorpane, plugin, scene, out, config)
    said = result.stderr
    check(result.returncode == 5 and "too long" in said,
          "long name: exit %d\n%s" % (result.returncode, said[-2000:]))
    check("vorpane: the render finished, but its outputs could not be put in place: the earlier "
          "outputs are left as they were, and what it made is kept apart:\n  %s (1 frame)"
          % os.path.join(out, "frames.partial")
          in said, "long name: the summary says\n%s" % said[-2000:])
    check(snapshot(os.path.join(out, "frames")) == frames, "long name: the earlier frames changed")
    check(not [name for name in leftovers_in(folder) + leftovers_in(out)
               if name != "frames.partial"],
          "long name: left %s" % (leftovers_in(folder) + leftovers_in(out)))


def check_unwritable_outputs(vorpane, plugin, work, config):
    """An SWF movie the renderer cannot write ends the render with 5 and one line in this
    program's words with the C library's reason: its folder a plain file ("Not a directory"), and
    (where a mount namespace can be made, as root) its folder on a read-only file system
    ("Read-only file system"); the renderer's box is not shown."""
    folder = os.path.join(work, "unwritable")
    os.makedirs(folder, exist_ok=True)
    blocker = os.path.join(folder, "plain")
    with open(blocker, "w") as f:
        f.write("a file")
    readonly = os.path.join(folder, "readonly")
    os.makedirs(readonly, exist_ok=True)
    cases = [(os.path.join(blocker, "show.swf"), "Not a directory", [])]
    if os.geteuid() == 0 and subprocess.run(["unshare", "-m", "true"]).returncode == 0:
        cases.append((os.path.join(readonly, "show.swf"), "Read-only file system",
                      ["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o ro tmpfs "$0" && exec "$@"',
                       readonly]))
    else:
        print("RenderEndToEnd: no mount namespace here: the read-only case is left out")
    for swf, reason, wrapper in cases:
        scene = write_scene(os.path.join(folder, "show.vpscene"),
                            BOX_SCENE + 'renderer swfOutput=on swfFile="%s"\n' % swf)
        command = wrapper + [vorpane, "render", scene, "--out", os.path.join(folder, "out"),
                             "--device", "127.0.0.1", "--plugin", plugin]
        result = subprocess.run(command, env=environment(config), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=600)
        said = result.stderr
        check(result.returncode == 5, "%s: exit %d\n%s" % (reason, result.returncode, said[-2000:]))
        check("vorpane: cannot write '%s': %s\n" % (swf, reason) in said
              and "failed with" not in said and "rendering frame" not in said,
              "%s says\n%s" % (reason, said[-2000:]))


def write_triangle_gltf(path, buffer, texture=None):
    """A glTF of one triangle at `path` with its buffer in the file `buffer` (relative to the
    glTF's folder, written too); with `texture`, its material names that image file (which is
    not written)."""
    folder = os.path.dirname(path)
    os.makedirs(os.path.dirname(os.path.join(folder, buffer)), exist_ok=True)
    with open(os.path.join(folder, buffer), "wb") as f:
        f.write(struct.pack("<9f3H2x", 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 2))
    primitive = {"attributes": {"POSITION": 0}, "indices": 1}
    gltf = {
        "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Tri", "mesh": 0}],
        "meshes": [{"primitives": [primitive]}],
        "buffers": [{"uri": buffer, "byteLength": 44}],
        "bufferViews": [{"buffer": 0, "byteLength": 36},
                        {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 1, 0]},
                      {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]}
    if texture is not None:
        primitive["material"] = 0
        gltf["materials"] = [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]
        gltf["textures"] = [{"source": 0}]
        gltf["images"] = [{"uri": texture}]
    return write_scene(path, json.dumps(gltf))


def check_outputs_over_inputs(vorpane, plugin, work, config, fake_controller):
    """No output of any command lands on what the run reads. One table of runs, each an output
    named as (or a folder it clears or replaces holding) one input, refused with its command's
    exit code, a part of what it says, and every input there byte for byte afterwards: the
    screenshot named as the scene, a glTF it imports, that glTF's buffer, an OBJ's materials, a
    texture the OBJ's materials name (not there: named alone) and a link to the scene; the
    viewports' pictures over a glTF's buffer kept at DIR/viewport1.png (with a laser device that
    answers, so that without the refusal the picture is written); a preview render whose
    pictures' folder DIR/preview, which it clears, holds a texture a glTF's material names; and
    the movie named as that texture."""
    base = os.path.join(work, "inputs")
    show = write_scene(os.path.join(base, "show.vpscene"),
                       BOX_SCENE + "import tri.gltf\nimport tri.obj\n")
    write_triangle_gltf(os.path.join(base, "tri.gltf"), "tri.bin")
    write_scene(os.path.join(base, "tri.obj"),
                "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n")
    write_scene(os.path.join(base, "tri.mtl"), "newmtl red\nKd 1 0 0\nmap_Kd maps/bark.png\n")
    os.symlink("show.vpscene", os.path.join(base, "link.png"))
    viewports = os.path.join(base, "viewports")
    viewed = write_scene(os.path.join(base, "viewed.vpscene"),
                         BOX_SCENE + "import viewed.gltf\n")
    write_triangle_gltf(os.path.join(base, "viewed.gltf"), "viewports/viewport1.png")
    previews = os.path.join(base, "previews")
    textured = write_scene(os.path.join(base, "textured.vpscene"),
                           BOX_SCENE + "import wood.gltf\n")
    write_triangle_gltf(os.path.join(base, "wood.gltf"), "tri.bin", "previews/preview/wood.png")
    write_scene(os.path.join(previews, "preview", "wood.png"), "the user's picture")
    movie = write_scene(os.path.join(base, "movie.vpscene"),
                        BOX_SCENE + "import wood.gltf\n"
                        'renderer swfOutput=on swfFile="previews/preview/wood.png"\n')
    kept = [show, os.path.join(base, "link.png"), viewed, textured, movie] + [
        os.path.join(base, name) for name in (
            "tri.gltf", "tri.bin", "tri.obj", "tri.mtl", "viewed.gltf", "wood.gltf",
            "viewports/viewport1.png", "previews/preview/wood.png")]
    before = {path: read(path) for path in kept}
    device = ["--device", "127.0.0.1"]

    def screenshot(name):
        return ["preview", show, "--screenshot", os.path.join(base, name)] + device

    def refusal(writer, place, relation, read_file, what, link=None):
        never = ("a render never deletes what it reads" if writer == "the render"
                 else "a command never writes over what it reads")
        shown = "'%s'" % place + (" (a link to '%s')" % link if link else "")
        return "vorpane: %s would replace %s, which %s '%s' (%s): %s, and this one wrote " \
               "nothing" % (writer, shown, relation, read_file, what, never)

    gltf_reads = "a file the import of '%s' reads" % os.path.join(base, "tri.gltf")
    rows = [
        # name, words, answering laser device, exit code, says
        ("the screenshot as the scene", screenshot("show.vpscene"), False, 5,
         refusal("the screenshot", show, "is", show, "the scene")),
        ("the screenshot as a glTF", screenshot("tri.gltf"), False, 5,
         refusal("the screenshot", os.path.join(base, "tri.gltf"), "is",
                 os.path.join(base, "tri.gltf"), "a file the scene imports")),
        ("the screenshot as a glTF's buffer", screenshot("tri.bin"), False, 5,
         refusal("the screenshot", os.path.join(base, "tri.bin"), "is",
                 os.path.join(base, "tri.bin"), gltf_reads)),
        ("the screenshot as an OBJ's materials", screenshot("tri.mtl"), False, 5,
         refusal("the screenshot", os.path.join(base, "tri.mtl"), "is",
                 os.path.join(base, "tri.mtl"),
                 "a file the import of '%s' reads" % os.path.join(base, "tri.obj"))),
        ("the screenshot as a texture not there", screenshot("maps/bark.png"), False, 5,
         refusal("the screenshot", os.path.join(base, "maps/bark.png"), "is",
                 os.path.join(base, "maps/bark.png"),
                 "a texture the materials of '%s' name" % os.path.join(base, "tri.obj"))),
        ("the screenshot through a link to the scene", screenshot("link.png"), False, 5,
         refusal("the screenshot", os.path.join(base, "link.png"), "is", show, "the scene",
                 link=show)),
        ("the viewports' pictures over a glTF's buffer",
         ["interactive", viewed, "--out", viewports], True, 5,
         refusal("the viewports' pictures", os.path.join(viewports, "viewport1.png"), "is",
                 os.path.join(viewports, "viewport1.png"),
                 "a file the import of '%s' reads" % os.path.join(base, "viewed.gltf"))),
        ("a texture in the preview pictures' folder",
         ["preview", textured, "--render", "--out", previews] + device, False, 5,
         refusal("the render", os.path.join(previews, "preview"), "holds",
                 os.path.join(previews, "preview", "wood.png"),
                 "a texture the materials of '%s' name" % os.path.join(base, "wood.gltf"))),
        ("the movie as a texture", ["render", movie, "--out", os.path.join(base, "out")]
         + device, False, 5,
         refusal("the render", os.path.join(previews, "preview", "wood.png"), "is",
                 os.path.join(previews, "preview", "wood.png"),
                 "a texture the materials of '%s' name" % os.path.join(base, "wood.gltf"))),
    ]
    # The Super Preview draws through Mesa, where LeakSanitizer's tracer dies now and then
    # (tests/support/NoLeakCheckOptions.cpp).
    no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    for name, words, answering, code, says in rows:
        fake = None
        if answering:
            fake, address = start_fake(fake_controller)
            if not check(fake is not None, "%s: no fake controller: %s" % (name, address)):
                continue
            words = words + ["--device", address]
        try:
            result = subprocess.run([vorpane] + words + ["--plugin", plugin],
                                    env=environment(config, no_leak_check),
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=600)
        finally:
            if fake is not None:
                fake.communicate(timeout=60)
        check(result.returncode == code and says in result.stderr,
              "%s: exit %d\n%s" % (name, result.returncode, result.stderr[-2000:]))
        for path in kept:
            if check(os.path.lexists(path) and read(path) == before[path],
                     "%s: %s is not there as it was" % (name, path)):
                continue
            # Put back, so that each row finds the inputs whole.
            if os.path.lexists(path):
                os.remove(path)
            if path == os.path.join(base, "link.png"):
                os.symlink("show.vpscene", path)
            else:
                with open(path, "wb") as f:
                    f.write(before[path])
        check(not os.path.exists(os.path.join(base, "maps")), "%s: maps/bark.png was written"
              % name)


def check_names_no_command_writes_at(vorpane, plugin, work, config, fake_controller):
    """Every command's outputs obey the render's rule: a name that is a symbolic link, a FIFO or a
    device (one made with mknod in a scratch folder, as root only) is refused with exit 5 before
    anything is written, naming it, and stays as it was; so are the program's settings files
    (the store's lock file among them) as a screenshot, and a screenshot into the partial frames'
    folder of a render that runs (stopped at its second frame), which writes nothing there. One
    table of runs: the screenshot, the viewports' pictures (with a laser device that answers, so
    that without the refusal the pictures are written) and a saved scene."""
    base = os.path.join(work, "special")
    user = os.path.join(base, "user")
    os.makedirs(user)
    notes = write_scene(os.path.join(user, "notes.txt"), "the user's notes")
    show = write_scene(os.path.join(base, "show.vpscene"),
                       BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")

    def link(path):
        os.symlink(notes, path)

    def device(path):
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))

    def what_is(path):
        info = os.lstat(path)
        return (stat.S_IFMT(info.st_mode), info.st_rdev,
                os.readlink(path) if stat.S_ISLNK(info.st_mode) else None)

    kinds = [("a link", link, "it is a symbolic link"), ("a FIFO", os.mkfifo, "it is a FIFO"),
             ("a device", device, "it is a device")]
    if os.geteuid() != 0:
        print("RenderEndToEnd: not root: the rows of a device are left out")
        kinds.pop()
    rows = []
    for number, (kind, make, says) in enumerate(kinds):
        shot = os.path.join(base, "shot%d.png" % number)
        rows.append(("the screenshot at %s" % kind, shot, make,
                     ["preview", show, "--screenshot", shot], False,
                     "vorpane: cannot write the screenshot '%s': %s" % (shot, says)))
        pictures = os.path.join(base, "viewports%d" % number)
        os.makedirs(pictures)
        picture = os.path.join(pictures, "viewport%d.png" % (number + 1))
        rows.append(("the viewports' pictures at %s" % kind, picture, make,
                     ["interactive", show, "--out", pictures], True,
                     "vorpane: cannot write '%s': %s" % (picture, says)))
        saved = os.path.join(base, "saved%d.vpsc" % number)
        rows.append(("the saved scene at %s" % kind, saved, make, ["save", show, saved], False,
                     "vorpane: cannot write '%s': %s" % (saved, says)))
    # The store's lock file is there once the run before has remembered its laser device.
    for name in ("registry.lock", "menus.txt"):
        setting = os.path.join(config, name)
        rows.append(("the screenshot as the settings' %s" % name, setting, None,
                     ["preview", show, "--screenshot", setting], False,
                     "vorpane: the screenshot would replace '%s'" % setting))
    no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    render(vorpane, plugin, show, os.path.join(base, "first"), config)
    for name, place, make, words, answering, says in rows:
        if make is not None:
            make(place)
        if not check(os.path.lexists(place), "%s: %s is not there" % (name, place)):
            continue
        before = what_is(place)
        contents = read(place) if stat.S_ISREG(before[0]) else None
        address = "127.0.0.1"
        fake = None
        if answering:
            fake, address = start_fake(fake_controller)
            if not check(fake is not None, "%s: no fake controller: %s" % (name, address)):
                continue
        try:
            laser = ["--device", address] if words[0] != "save" else []
            result = subprocess.run([vorpane] + words + laser + ["--plugin", plugin],
                                    env=environment(config, no_leak_check),
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=120)
        except subprocess.TimeoutExpired:
            check(False, "%s: the run hung" % name)
            continue
        finally:
            if fake is not None:
                fake.communicate(timeout=60)
        check(result.returncode == 5 and says in result.stderr,
              "%s: exit %d\n%s" % (name, result.returncode, result.stderr[-2000:]))
        check(what_is(place) == before and (contents is None or read(place) == contents),
              "%s: %s is not as it was" % (name, place))
        check(read(notes) == b"the user's notes", "%s: the user's notes changed" % name)
        if words[0] == "interactive":
            check(sorted(listdir(os.path.dirname(place))) == [os.path.basename(place)],
                  "%s: wrote %s" % (name, listdir(os.path.dirname(place))))

    # A screenshot into the partial frames' folder of a render that runs, and beside it.
    held = os.path.join(base, "X")
    env = environment(config, {"VORPANE_TEST_STOP_AT_FRAME": "2"})
    running = subprocess.Popen([vorpane, "render", show, "--out", held, "--device", "127.0.0.1",
                                "--plugin", plugin], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status = os.waitpid(running.pid, os.WUNTRACED)
    if check(os.WIFSTOPPED(status), "the running render did not stop at its frame"):
        for shot in (os.path.join(held, "frames.partial", "zz.png"), os.path.join(held, "zz.png")):
            before = entries(held)
            result = subprocess.run([vorpane, "preview", show, "--screenshot", shot, "--device",
                                     "127.0.0.1", "--plugin", plugin],
                                    env=environment(config, no_leak_check),
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=120)
            check(result.returncode == 5 and
                  "vorpane: cannot write the screenshot '%s': another render is writing into "
                  "'%s'" % (shot, os.path.realpath(held)) in result.stderr,
                  "a screenshot %s while a render runs there: exit %d\n%s"
                  % (shot, result.returncode, result.stderr[-2000:]))
            check(entries(held) == before, "a screenshot %s made %s" % (shot, entries(held)))
        os.kill(running.pid, 18)  # SIGCONT
    running.wait(timeout=600)
    check(running.returncode == 0 and frames_of(held) == ["show%04d.png" % i for i in range(4)],
          "the running render: exit %d, frames %s" % (running.returncode, frames_of(held)))


def windows_path(path):
    """The system's form of the Linux path `path` ('\' for '/'), as the renderer reads names."""
    return path.replace("/", "\\")


def check_kept_and_placed(vorpane, plugin, source, work, config):
    """A render never deletes what it reads and writes a name where it says or not at all. One
    table of renders, each with its exit code, a part of what it says and the files that must be
    there (byte for byte) or not: the example kept with its glTF file in DIR/frames and rendered
    into DIR; a file the scene imports in the controller's catalogue folder; a movie named as
    the scene itself, as a glTF's buffer the scene imports and an animation file named as an
    OBJ's materials; names on a drive that stands for no folder, from vorPaneMaxDest and from a
    saved scene (refused, naming the variable; without the refusal they would land at the top
    of the file system, here inside the work folder); --out beyond ASCII (the movie in that
    folder, not in a folder named by its bytes read in another code page); and a movie named
    from the root in the system's form, which the summary names as the Linux path."""
    base = os.path.join(work, "kept")
    example = os.path.join(source, "examples")
    inside = os.path.join(base, "inside")
    os.makedirs(os.path.join(inside, "frames"))
    for name in ("primitives.vpscene", "primitives.glb"):
        with open(os.path.join(example, name), "rb") as f, \
                open(os.path.join(inside, "frames", name), "wb") as g:
            g.write(f.read())
    catalogue = os.path.join(base, "catalogue")
    os.makedirs(os.path.join(catalogue, "out", "show.CATL"))
    with open(os.path.join(catalogue, "out", "show.CATL", "tri.obj"), "w") as f:
        f.write("o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    write_scene(os.path.join(catalogue, "show.vpscene"),
                BOX_SCENE + "import out/show.CATL/tri.obj\n")
    itself = write_scene(os.path.join(base, "itself", "show.vpscene"),
                         BOX_SCENE + 'renderer swfOutput=on swfFile="show.vpscene"\n')
    drive = os.path.join(base, "drive")
    dest_scene = write_scene(os.path.join(drive, "show.vpscene"), BOX_SCENE)
    # Saved while the drive has its folder; rendered without it.
    saved_name = "Q:" + windows_path(os.path.join(drive, "saved.swf"))
    described = write_scene(os.path.join(drive, "named.vpscene"),
                            BOX_SCENE + 'renderer swfOutput=on swfFile="%s"\n'
                            % saved_name.replace("\\", "\\\\"))
    saved = os.path.join(drive, "named.vps")
    made = subprocess.run([vorpane, "save", described, saved, "--plugin", plugin, "--quiet"],
                          env=environment(config, {"VORPANE_DRIVE_Q": "/"}),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    check(made.returncode == 0, "saved with a drive: exit %d\n%s" % (made.returncode, made.stderr))
    write_scene(described, BOX_SCENE)
    wide = os.path.join(base, "wide")
    root = os.path.join(base, "root")
    root_scene = write_scene(os.path.join(root, "show.vpscene"),
                             BOX_SCENE + 'renderer swfOutput=on swfFile="%s"\n'
                             % windows_path(os.path.join(root, "sw", "normal.swf"))
                             .replace("\\", "\\\\"))
    # A glTF whose buffer, and an OBJ whose materials, lie beside them: the movie named as the
    # one, the animation file as the other.
    companions = os.path.join(base, "companions")
    write_triangle_gltf(os.path.join(companions, "tri.gltf"), "tri.bin")
    write_scene(os.path.join(companions, "tri.obj"),
                "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    write_scene(os.path.join(companions, "tri.mtl"), "newmtl red\nKd 1 0 0\n")
    movie_over = write_scene(os.path.join(companions, "movie.vpscene"),
                             BOX_SCENE + "import tri.gltf\n"
                             'renderer swfOutput=on swfFile="tri.bin"\n')
    animation_over = write_scene(os.path.join(companions, "animation.vpscene"),
                                 BOX_SCENE + "import tri.obj\nrenderer controllerFileOutput=on "
                                 'controllerFile="tri.mtl"\n')
    companion = ("vorpane: the render would replace '%s', which is '%s' (a file the import of "
                 "'%s' reads)")
    frames = os.path.join(inside, "frames")
    rows = [
        # name, scene, --out, variables, exit, says, files there, files not there
        ("scene in DIR/frames", os.path.join(frames, "primitives.vpscene"), inside,
         {"vorPaneMaxSwf": "1"}, 5,
         "vorpane: the render would replace '%s', which holds '%s' (the scene)"
         % (frames, os.path.join(frames, "primitives.vpscene")),
         [os.path.join(frames, "primitives.vpscene"), os.path.join(frames, "primitives.glb")],
         [os.path.join(inside, "primitives.swf"), os.path.join(inside, "frames.partial")]),
        ("import in the catalogue", os.path.join(catalogue, "show.vpscene"),
         os.path.join(catalogue, "out"), {"vorPaneMaxZdv": "1"}, 5,
         "vorpane: the render would replace '%s', which holds '%s' (a file the scene imports)"
         % (os.path.join(catalogue, "out", "show.CATL"),
            os.path.join(catalogue, "out/show.CATL/tri.obj")),
         [os.path.join(catalogue, "out", "show.CATL", "tri.obj")],
         [os.path.join(catalogue, "out", "show.ani"), os.path.join(catalogue, "out", "frames")]),
        ("the movie named as the scene", itself, os.path.join(base, "itself", "out"), {}, 5,
         "vorpane: the render would replace '%s', which is '%s' (the scene)" % (itself, itself),
         [itself], [os.path.join(base, "itself", "out")]),
        ("the movie named as a glTF's buffer", movie_over, os.path.join(companions, "out"), {},
         5, companion % ((os.path.join(companions, "tri.bin"),) * 2
                         + (os.path.join(companions, "tri.gltf"),)),
         [os.path.join(companions, name) for name in ("tri.bin", "tri.gltf")],
         [os.path.join(companions, "out")]),
        ("the animation file named as an OBJ's materials", animation_over,
         os.path.join(companions, "out"), {}, 5,
         companion % ((os.path.join(companions, "tri.mtl"),) * 2
                      + (os.path.join(companions, "tri.obj"),)),
         [os.path.join(companions, name) for name in ("tri.mtl", "tri.obj")],
         [os.path.join(companions, "out")]),
        ("a drive without its folder in vorPaneMaxDest", dest_scene, os.path.join(drive, "out"),
         {"vorPaneMaxSwf": "1", "vorPaneMaxDest": "Q:" + windows_path(os.path.join(drive, "d"))},
         5, "vorpane: cannot write 'Q:%s': its drive 'Q:' stands for no folder here, and nothing "
         "is written at the top of the file system in its place; set VORPANE_DRIVE_Q to the "
         "folder the drive stands for" % windows_path(os.path.join(drive, "d", "show.swf")),
         [], [os.path.join(drive, "d"), os.path.join(drive, "out")]),
        ("a drive without its folder in a saved scene", saved, os.path.join(drive, "out"), {}, 5,
         "vorpane: cannot write '%s': its drive 'Q:' stands for no folder here" % saved_name,
         [], [os.path.join(drive, "saved.swf"), os.path.join(drive, "out")]),
        ("--out beyond ASCII", dest_scene, wide + "\u00fc", {"vorPaneMaxSwf": "1"}, 0,
         "", [os.path.join(wide + "\u00fc", "show.swf")],
         [wide + "\u00c3\u00bc"]),
        ("a name from the root in the system's form", root_scene, os.path.join(root, "out"), {}, 0,
         "", [os.path.join(root, "sw", "normal.swf")], []),
    ]
    for name, scene, out, variables, code, says, there, absent in rows:
        before = {path: read(path) for path in there if os.path.exists(path)}
        result = render(vorpane, plugin, scene, out, config, variables)
        said = result.stderr
        if not check(result.returncode == code, "%s: exit %d\n%s"
                     % (name, result.returncode, said[-2000:])):
            continue
        check(says in said, "%s: no word of it in\n%s" % (name, said[-2000:]))
        for path in there:
            check(os.path.isfile(path) and before.get(path, read(path)) == read(path),
                  "%s: %s is not there as it was" % (name, path))
            if code == 0:
                check("wrote '%s'" % path in result.stdout,
                      "%s: the summary does not name %s\n%s" % (name, path, result.stdout))
        for path in absent:
            check(not os.path.exists(path), "%s: %s was made" % (name, path))


def check_turned_example(vorpane, plugin, source, work, config):
    """The example's glTF file (+Y up) is turned to the host's +Z as it is imported, its camera
    given in z-up axes: each frame equals, within a pixel, the frame of the file kept in its own
    axes with the camera in them, as the example was before the turn."""
    example = os.path.join(source, "examples", "primitives.vpscene")
    with open(example) as f:
        turned = f.read().replace('"primitives.glb"',
                                  '"%s"' % os.path.join(source, "examples", "primitives.glb"))
    kept = (turned.replace('.glb"', '.glb" axes file')
            .replace("at 6 -9 5 target 0 0 0.5 up 0 0 1", "at 6 5 9 target 0 0.5 0 up 0 1 0")
            .replace("at -6 -9 5 target 0 0 0.5 up 0 0 1", "at -6 5 9 target 0 0.5 0 up 0 1 0")
            .replace("at 4 -6 8", "at 4 8 6"))
    check(kept != turned and "axes file" in kept, "the example's camera is not where it was")
    now = rendered_pngs(vorpane, plugin, turned, work, config, "turned")
    before = rendered_pngs(vorpane, plugin, kept, work, config, "kept")
    if now is None or before is None:
        return
    check(len(now) == len(before) == 4, "turned: %d and %d frames" % (len(now), len(before)))
    near = [(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    for a, b in zip(now, before):
        lit_a, lit_b = lit_pixels(a), lit_pixels(b)
        check(len(lit_a) > 1000, "turned: %s has %d lit pixels" % (a, len(lit_a)))
        apart = [p for p in lit_a ^ lit_b
                 if not any((p[0] + dx, p[1] + dy) in (lit_b if p in lit_a else lit_a)
                            for dx, dy in near)]
        check(not apart, "turned: %s differs from %s by more than a pixel at %s"
              % (a, b, apart[:5]))


def check_failing_disk(vorpane, plugin, work, config):
    """Renders of two frames into one folder, each over the other's set (two scenes of one name in
    two folders, frames 0 and 1 and frames 2 and 3: a render's frames are its scene's), the Nth sync of
    the disk failing with EIO (VORPANE_TEST_FAIL_SYNC) for every sync a render makes in turn:
    each ends with 5 naming the reason, leaves the earlier set or its own whole, and the next
    render into the folder, which completes what it left, ends with 0 and its set whole. Then the
    output folder cannot be listed (VORPANE_TEST_FAIL_LIST) under the journal of a render killed
    before its moves: the render is refused with 5 and writes nothing; the next one completes the
    killed render's set first and then puts its own in place."""
    folder = os.path.join(work, "disk")
    out = os.path.join(folder, "out")
    scenes = {name: write_scene(os.path.join(folder, name, "show.vpscene"),
                                BOX_SCENE.replace("at 3 4 5", "at %d 4 5" % (3 + i))
                                + "fps 30\nrange %d %d\nrender frames range\n" % (2 * i, 2 * i + 1))
              for i, name in enumerate(("one", "two"))}
    pictures = {"one": ["show0000.png", "show0001.png"], "two": ["show0002.png", "show0003.png"]}
    extra = {"vorPaneMaxSwf": "1"}

    def whole(name):
        movie = os.path.join(out, "show.swf")
        return (frames_of(out) == pictures[name] and os.path.exists(movie)
                and swfparser.parsefile(movie).header.FrameCount == 2)

    first = render(vorpane, plugin, scenes["one"], out, config, extra)
    if not check(first.returncode == 0 and whole("one"),
                 "disk: the first render: exit %d\n%s" % (first.returncode, first.stderr[-2000:])):
        return
    failed = kept_apart = movie_kept = movie_failed = 0
    for sync in range(1, 200):
        name, earlier = ("two", "one") if sync % 2 else ("one", "two")
        run = render(vorpane, plugin, scenes[name], out, config,
                     dict(extra, VORPANE_TEST_FAIL_SYNC=str(sync)))
        if "Input/output error" not in run.stderr:
            # No Nth sync: the render ran clean.
            check(run.returncode == 0 and whole(name), "disk: a clean render: exit %d\n%s"
                  % (run.returncode, run.stderr[-2000:]))
            break
        what = "disk: sync %d fails: exit %d\n%s" % (sync, run.returncode, run.stderr[-2000:])
        if run.returncode == 0:
            # A file of the program's own (its menus) after the outputs were in place: said.
            check(whole(name) and not leftovers_in(out), what)
            continue
        failed += 1
        check(run.returncode == 5, what)
        check(whole(earlier) or whole(name), what + "\nthe folder holds %s" % frames_of(out))
        movie = os.path.join(out, "show.swf")
        if "'%s': Input/output error" % movie in run.stderr or movie + ": Input/output" in run.stderr:
            movie_failed += 1
        if "could not be put in place" in run.stderr:
            # Finished, but its set was given back before its journals: the movie is kept
            # apart whole (unless its own sync failed), the earlier set stays, and it is said.
            kept_apart += 1
            kept = os.path.join(out, "show.partial.swf")
            check("the render finished, but its outputs could not be put in place" in run.stderr
                  and "did not finish" not in run.stderr and whole(earlier), what)
            if os.path.exists(kept):
                check(swfparser.parsefile(kept).header.FrameCount == 2 and kept in run.stderr,
                      what + "\nthe movie kept apart")
                movie_kept += 1
        after = render(vorpane, plugin, scenes[name], out, config, extra)
        check(after.returncode == 0 and whole(name) and not leftovers_in(out),
              "%s\nthe next render: exit %d\n%s" % (what, after.returncode, after.stderr[-2000:]))
    # The frames, the set's journal (its file and its name), the moves and the journal's
    # deletion sync at least.
    check(failed >= 6, "disk: only %d syncs of a render" % failed)
    # The movie's own sync, and a sync before the set's journals were all on the disk.
    check(movie_failed >= 1 and kept_apart >= 2 and movie_kept >= 1,
          "disk: %d movie syncs failed, %d sets given back, %d movies kept apart"
          % (movie_failed, kept_apart, movie_kept))

    name = "two" if whole("one") else "one"
    other = "one" if name == "two" else "two"
    if not check(kill_render_at(vorpane, plugin, scenes[name], out, config, extra, "127.0.0.1",
                                2, os.path.join(folder, "killed.err")),
                 "disk: the render was not stopped before its moves"):
        return
    killed = sorted(listdir(out))
    run = render(vorpane, plugin, scenes[other], out, config, dict(extra,
                                                                   VORPANE_TEST_FAIL_LIST=out))
    check(run.returncode == 5 and ("'%s' cannot be listed: Input/output error" % out) in run.stderr
          and sorted(listdir(out)) == killed and whole(other),
          "disk: a folder that cannot be listed: exit %d\n%s" % (run.returncode, run.stderr))
    run = render(vorpane, plugin, scenes[other], out, config, extra)
    check(run.returncode == 0 and "completed the outputs" in run.stderr and whole(other)
          and not leftovers_in(out),
          "disk: after the folder can be listed: exit %d\n%s" % (run.returncode, run.stderr))


def entries(folder):
    """Every entry below `folder` by its path relative to it (a folder's with a "/" after it)."""
    found = []
    for top, folders, names in walk(folder):
        found += [os.path.relpath(os.path.join(top, f), folder) + "/" for f in folders]
        found += [os.path.relpath(os.path.join(top, n), folder) for n in names]
    return sorted(found)


def check_refused_inside_running(vorpane, plugin, work, config):
    """Renders refused inside the folders of a render that runs (stopped right after it took its
    output folder, VORPANE_TEST_STOP_AT_TAKE): into a folder inside its partial frames' folder,
    at the name of one of its frames, into a new folder inside its output folder, and into a free
    folder with the movie named inside the running render's folder. Each ends with 5, naming the
    folder the running render holds and its process, and makes nothing: neither in the running
    render's folder nor its own; so does a scene saved into its folder or its partial frames'
    folder. The running render then ends with 0, its set whole."""
    folder = os.path.join(work, "inside")
    held = os.path.join(folder, "Y")
    os.makedirs(os.path.join(held, "frames.partial"))
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
    movie_inside = write_scene(os.path.join(folder, "movie.vpscene"),
                               BOX_SCENE + 'renderer swfOutput=on swfFile="%s"\n'
                               % os.path.join(held, "movies", "show.swf"))
    env = environment(config, {"vorPaneMaxSwf": "1", "VORPANE_TEST_STOP_AT_TAKE": "1"})
    said = open(os.path.join(folder, "first.err"), "w")
    first = subprocess.Popen([vorpane, "render", scene, "--out", held, "--device", "127.0.0.1",
                              "--plugin", plugin], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=said)
    _, status = os.waitpid(first.pid, os.WUNTRACED)
    if not check(os.WIFSTOPPED(status), "inside: the running render did not stop at its take"):
        return
    before = entries(held)
    free = os.path.join(folder, "Z")
    rows = [(os.path.join(held, "frames.partial", "sub"), scene),
            (os.path.join(held, "frames.partial", "show0002.png"), scene),
            (os.path.join(held, "new", "deeper"), scene),
            (free, movie_inside)]
    for out, row_scene in rows:
        refused = render(vorpane, plugin, row_scene, out, config, {"vorPaneMaxSwf": "1"})
        what = "inside: a render into %s while %s renders: exit %d\n%s" % (
            out, held, refused.returncode, refused.stderr[-2000:])
        inside = out if out != free else os.path.join(held, "movies")
        check(refused.returncode == 5 and any(
            "another render is writing into '%s', a folder '%s' lies in (process %d)"
            % (os.path.realpath(held), named, first.pid) in refused.stderr
            for named in (inside, inside + "/")), what)
        check(entries(held) == before, "%s: made %s" % (what, entries(held)))
        check(not os.path.exists(free), "%s: its own folder is left" % what)
    # A scene saved into the running render's folder, or into its partial frames' folder, is
    # refused as a screenshot there is.
    for target in (os.path.join(held, "saved.vpscene"),
                   os.path.join(held, "frames.partial", "saved.vpscene")):
        saved = subprocess.run([vorpane, "save", scene, target, "--plugin", plugin, "--quiet"],
                               env=environment(config), stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=600)
        check(saved.returncode == 5 and "another render is writing into '" in saved.stderr
              and "the scene is not saved" in saved.stderr and entries(held) == before,
              "inside: a scene saved as %s while %s renders: exit %d\n%s" % (
                  target, held, saved.returncode, saved.stderr[-2000:]))
    os.kill(first.pid, 18)  # SIGCONT
    first.wait(timeout=600)
    said.close()
    check(first.returncode == 0, "inside: the running render: exit %d\n%s"
          % (first.returncode, read(os.path.join(folder, "first.err"))[-2000:]))
    check(frames_of(held) == ["show%04d.png" % i for i in range(4)]
          and movie_frames(os.path.join(held, "show.swf")) == 4,
          "inside: the running render's set: %s" % entries(held))


def check_swapped_during_import(vorpane, plugin, work, config):
    """The folder a scene names for its movie, swapped for a link to another folder once the
    scene is imported (VORPANE_TEST_STOP_AT_OPEN): the render took it when it started, so the
    movie goes into the folder taken, the other folder stays as it was, and the summary names
    where the movie is and that the name no longer leads there."""
    folder = os.path.join(work, "swapped")
    movies = os.path.join(folder, "movies")
    outside = os.path.join(folder, "outside")
    os.makedirs(movies)
    os.makedirs(outside)
    with open(os.path.join(outside, "show.swf"), "w") as f:
        f.write("the user's")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + 'renderer swfOutput=on swfFile="%s"\n'
                        % os.path.join(movies, "show.swf"))
    env = environment(config, {"VORPANE_TEST_STOP_AT_OPEN": "1"})
    run = subprocess.Popen([vorpane, "render", scene, "--out", os.path.join(folder, "out"),
                            "--device", "127.0.0.1", "--plugin", plugin], env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True)
    _, status = os.waitpid(run.pid, os.WUNTRACED)
    if not check(os.WIFSTOPPED(status), "swapped: the render did not stop before its Open"):
        return
    before = snapshot(outside)
    os.rename(movies, movies + ".moved")
    os.symlink(outside, movies)
    os.kill(run.pid, 18)  # SIGCONT
    said, errors = run.communicate(timeout=600)
    what = "swapped: exit %d\n%s%s" % (run.returncode, said[-2000:], errors[-2000:])
    check(run.returncode == 0, what)
    check(snapshot(outside) == before, "%s\nthe other folder changed" % what)
    check(movie_frames(os.path.join(movies + ".moved", "show.swf")) == 1, what)
    check("wrote '%s/show.swf' ('%s' no longer leads to the folder the render took)"
          % (os.path.realpath(movies + ".moved"), movies) in said, what)


def check_other_users_lock(vorpane, plugin, work, config):
    """A lock another user (uid 65534) holds on a folder above DIR, exclusive or shared, decides
    nothing: the render into DIR ends with 0 and its set is whole. One on DIR itself refuses the
    render with 5, naming that user's process, and nothing is written. Only root can hold a lock
    as another user: elsewhere this is left out."""
    if os.geteuid() != 0:
        print("RenderEndToEnd: not root: another user's lock is left out")
        return
    import fcntl
    folder = os.path.join(work, "stranger")
    above = os.path.join(folder, "above")
    out = os.path.join(above, "deeper", "out")
    os.makedirs(out)
    scene = write_scene(os.path.join(folder, "show.vpscene"), BOX_SCENE)

    def held_by_stranger(place, operation):
        """A process of uid 65534 that holds `operation` on `place`, until its pipe closes."""
        ready, stay = os.pipe(), os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(ready[0])
            os.close(stay[1])
            fd = os.open(place, os.O_RDONLY)
            os.setgroups([])
            os.setgid(65534)
            os.setuid(65534)
            fcntl.flock(fd, operation | fcntl.LOCK_NB)
            os.write(ready[1], b"1")
            os.read(stay[0], 1)
            os._exit(0)
        os.close(ready[1])
        os.close(stay[0])
        check(os.read(ready[0], 1) == b"1", "stranger: the other user's lock was not taken")
        os.close(ready[0])
        return pid, stay[1]

    for place, operation, code in ((above, fcntl.LOCK_EX, 0), (folder, fcntl.LOCK_SH, 0),
                                   (out, fcntl.LOCK_SH, 5)):
        pid, stay = held_by_stranger(place, operation)
        try:
            result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
        finally:
            os.close(stay)
            os.waitpid(pid, 0)
        what = "stranger: %s locked by uid 65534: exit %d\n%s" % (place, result.returncode,
                                                                 result.stderr[-2000:])
        check(result.returncode == code, what)
        if code == 0:
            check(frames_of(out) == ["show0000.png"]
                  and movie_frames(os.path.join(out, "show.swf")) == 1, what)
        else:
            check("a process of another user (uid 65534, process %d) holds the lock of '%s'"
                  % (pid, out) in result.stderr, what)


def check_failed_listing(vorpane, plugin, work, config, fake_controller):
    """The partial frames' folder, and the partial catalogue folder of the controller's pictures,
    of a render that was stopped, whose listing fails (VORPANE_TEST_FAIL_LIST) when the next
    render clears them: that render ends with 5 saying so, never with 0, and the frames and
    pictures of the earlier render stay as they were, with none of the stopped render's."""
    folder = os.path.join(work, "listing")
    out = os.path.join(folder, "out")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n")
    fake, address = start_fake(fake_controller)
    if not check(fake is not None, "listing: no fake controller: %s" % address):
        return
    try:
        extra = {"vorPaneMaxZdv": "1", "vorPaneMaxSwf": "1"}
        earlier = render(vorpane, plugin, scene, out, config, extra, address)
        if not check(earlier.returncode == 0, "listing: the earlier render: exit %d\n%s"
                     % (earlier.returncode, earlier.stderr[-2000:])):
            return
        before = render_set(out)
        for partial, name in ((os.path.join(out, "frames.partial"), "stopped%04d.png"),
                              (os.path.join(out, "show.partial.CATL"), "STOP%04d.PIC")):
            os.makedirs(partial, exist_ok=True)
            for i in range(13):
                with open(os.path.join(partial, name % i), "wb") as f:
                    f.write(b"the stopped render's")
            run = render(vorpane, plugin, scene, out, config,
                         dict(extra, VORPANE_TEST_FAIL_LIST=partial), address)
            what = "listing: %s cannot be listed: exit %d\n%s" % (partial, run.returncode,
                                                                 run.stderr[-2000:])
            check(run.returncode == 5 and "'%s': Input/output error" % partial in run.stderr,
                  what)
            check(render_set(out) == before, "%s\nthe set is %s" % (what, render_set(out)))
            shutil.rmtree(partial)
    finally:
        fake.communicate(timeout=60)


def tree(folder):
    """Every entry below `folder` (folders and links included) with its bytes, "/" for a folder
    and "-> target" for a link."""
    found = {}
    for top, folders, names in walk(folder):
        for name in folders + names:
            path = os.path.join(top, name)
            found[os.path.relpath(path, folder)] = (
                "-> " + os.readlink(path) if os.path.islink(path)
                else "/" if os.path.isdir(path) else read(path))
    return found


def check_outputs_that_meet(vorpane, plugin, work, config):
    """Outputs of one render that meet are judged together before anything is written: two of
    one name, or one inside a folder (or a file) another output replaces, are refused with exit 5
    and one line naming both, into a fresh DIR (which is not made) and over an earlier set (left
    byte for byte, no journal written), and the next render into DIR is fine."""
    folder = os.path.join(work, "meet")
    out = os.path.join(folder, "o")
    scene = os.path.join(folder, "s.vpscene")
    # Each row: the renderer's settings, the variables, and the two outputs the refusal names.
    rows = [
        ("the movie's folder is DIR/frames", "", {"vorPaneMaxSwf": "1", "vorPaneMaxDest": "{out}/frames"},
         "'{out}/frames/Default.swf' (the SWF movie) lies in '{out}/frames' (the frames' folder)"),
        ("the movie is DIR/frames", 'swfOutput=on swfFile="o/frames"', {},
         "'{out}/frames' (the frames' folder) and '{out}/frames' (the SWF movie) are one name"),
        ("the movie is the catalogue folder",
         'swfOutput=on swfFile="o/c.CATL" controllerFileOutput=on controllerFile="o/c.ani"', {},
         "'{out}/c.CATL' (the SWF movie) and '{out}/c.CATL' (the controller's catalogue folder) "
         "are one name"),
        ("the movie in DIR/frames", 'swfOutput=on swfFile="o/frames/m.swf"', {},
         "'{out}/frames/m.swf' (the SWF movie) lies in '{out}/frames' (the frames' folder)"),
        ("the animation file in DIR/frames",
         'controllerFileOutput=on controllerFile="o/frames/c.ani"', {},
         "'{out}/frames/c.ani' (the controller's animation file) lies in '{out}/frames' (the "
         "frames' folder)"),
        ("the movie in the catalogue folder",
         'swfOutput=on swfFile="o/s.CATL/m.swf" controllerFileOutput=on controllerFile="o/s.ani"',
         {}, "'{out}/s.CATL/m.swf' (the SWF movie) lies in '{out}/s.CATL' (the controller's "
             "catalogue folder)"),
        ("the movie is DIR", 'swfOutput=on swfFile="o"', {},
         "'{out}' (the output folder) and '{out}' (the SWF movie) are one name"),
        ("the movie is the animation file",
         'swfOutput=on swfFile="o/x" controllerFileOutput=on controllerFile="o/x"', {},
         "'{out}/x' (the SWF movie) and '{out}/x' (the controller's animation file) are one name"),
    ]
    for what, settings, extra, named in rows:
        extra = {name: value.format(out=out) for name, value in extra.items()}
        said = "vorpane: the render's outputs meet: " + named.format(out=out)
        for earlier in (False, True):
            shutil.rmtree(folder, ignore_errors=True)
            write_scene(scene, BOX_SCENE)
            if earlier:
                first = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
                check(first.returncode == 0, "%s: the earlier render: exit %d\n%s"
                      % (what, first.returncode, first.stderr[-2000:]))
            write_scene(scene, BOX_SCENE + ("renderer %s\n" % settings if settings else ""))
            before = tree(folder)
            result = render(vorpane, plugin, scene, out, config, extra)
            case = "%s (%s)" % (what, "over an earlier set" if earlier else "into a fresh DIR")
            check(result.returncode == 5 and said in result.stderr,
                  "%s: exit %d, not saying\n%s\nbut\n%s"
                  % (case, result.returncode, said, result.stderr[-2000:]))
            check(tree(folder) == before, "%s: made or changed %s" % (
                case, sorted(set(tree(folder).items()) ^ set(before.items()))[:10]))
            write_scene(scene, BOX_SCENE)
            result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
            check(result.returncode == 0 and frames_of(out) == ["s0000.png"],
                  "%s: the next render: exit %d, frames %s\n%s"
                  % (case, result.returncode, frames_of(out), result.stderr[-2000:]))


def check_users_files(vorpane, plugin, work, config, fake_controller):
    """A folder a render replaces as a whole that holds a user's file (DIR/frames, the
    controller's catalogue folder NAME.CATL beside NAME.ani) is refused before the render, with
    exit 5 and the entry named, and stays byte for byte; one put into DIR/frames while the frames
    run keeps them from being put in place. Links and pictures put in the partial
    catalogue while the frames run, past the render's last picture, are not carried into the
    final catalogue; any other file put there fails the set, which is kept apart with it."""
    folder = os.path.join(work, "users")
    out = os.path.join(folder, "o")
    user = os.path.join(folder, "user")
    scene = os.path.join(folder, "show.vpscene")
    write_scene(scene, BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
    os.makedirs(user)
    with open(os.path.join(user, "notes.txt"), "w") as f:
        f.write("the user's notes")
    first = render(vorpane, plugin, scene, out, config)
    check(first.returncode == 0, "users: the earlier render: exit %d" % first.returncode)
    rows = [
        ("frames", "frames/keep.txt", {},
         "vorpane: '{out}/frames/keep.txt' is not a picture of this render (its pictures are "
         "named 'show', a frame number and '.png')"),
        ("partial frames", "frames.partial/keep.txt", {},
         "vorpane: '{out}/frames.partial/keep.txt' is not a picture of this render"),
        ("a picture of another scene in the frames", "frames/IMG_1234.png", {},
         "vorpane: '{out}/frames/IMG_1234.png' is not a picture of this render"),
        ("catalogue", "show.CATL/keep.txt", {"vorPaneMaxZdv": "1"},
         "vorpane: cannot write '{out}/show.CATL': '{out}/show.CATL/keep.txt' is not a picture "
         "of this render (its pictures are named 'show', a frame number and '.PIC')"),
        # Numbered as a picture, but not one the render names (nor its record).
        ("a user's numbered picture in the catalogue", "show.CATL/LOGO2024.PIC",
         {"vorPaneMaxZdv": "1"},
         "vorpane: cannot write '{out}/show.CATL': '{out}/show.CATL/LOGO2024.PIC' is not a "
         "picture of this render"),
    ]
    for what, name, extra, said in rows:
        made = not os.path.isdir(os.path.dirname(os.path.join(out, name)))
        os.makedirs(os.path.dirname(os.path.join(out, name)), exist_ok=True)
        with open(os.path.join(out, name), "w") as f:
            f.write("the user's")
        before = tree(out)
        # The controller's pictures need a device that answers.
        fake, device = start_fake(fake_controller) if extra else (None, "127.0.0.1")
        try:
            result = render(vorpane, plugin, scene, out, config, extra, device)
        finally:
            if fake is not None:
                fake.communicate(timeout=60)
        check(result.returncode == 5 and said.format(out=out) in result.stderr,
              "users: %s: exit %d\n%s" % (what, result.returncode, result.stderr[-2000:]))
        check(tree(out) == before, "users: %s: changed %s" % (
            what, sorted(set(tree(out).items()) ^ set(before.items()))[:10]))
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
        if made and os.path.isdir(os.path.dirname(os.path.join(out, name))):
            os.rmdir(os.path.dirname(os.path.join(out, name)))

    # Put into DIR/frames while the frames run: the frames are not put in place over it.
    keep = os.path.join(out, "frames", "keep.txt")
    result = run_changed_at_frame(vorpane, plugin, ["render", scene, "--out", out], config, None,
                                  2, lambda: write_scene(keep, "the user's"))
    if check(result is not None, "users: frames while they run: the run did not stop"):
        check(result.returncode == 5 and "vorpane: '%s' is not a picture of this render (its "
              "pictures are named 'show', a frame number and '.png'): the render's pictures take "
              "the place of '%s/frames' as a whole, with all that is in it; the render's "
              "pictures are not put there" % (keep, out) in result.stderr,
              "users: frames while they run: exit %d\n%s"
              % (result.returncode, result.stderr[-2000:]))
        check(os.path.isfile(keep) and len(frames_of(out)) == 5,
              "users: frames while they run: the frames' folder holds %s" % frames_of(out))
    os.remove(keep)

    def plant(kept):
        partial = os.path.join(out, "show.partial.CATL")
        os.symlink(os.path.join(user, "notes.txt"), os.path.join(partial, "show0098.PIC"))
        with open(os.path.join(partial, "show0099.PIC"), "w") as f:
            f.write("a picture of no render")
        if kept:
            with open(os.path.join(partial, "keep.txt"), "w") as f:
                f.write("the user's")

    for kept in (False, True):
        fake, device = start_fake(fake_controller)
        if not check(fake is not None, "users: no fake controller: %s" % device):
            return
        try:
            result = run_changed_at_frame(vorpane, plugin, ["render", scene, "--out", out],
                                          config, {"vorPaneMaxZdv": "1"}, 2,
                                          lambda: plant(kept), device=device)
        finally:
            fake.communicate(timeout=60)
        what = "users: planted in the partial catalogue%s" % (" with a file" if kept else "")
        if not check(result is not None, "%s: the run did not stop at its frame" % what):
            continue
        catalogue = os.path.join(out, "show.CATL")
        pictures = sorted(listdir(catalogue)) if os.path.isdir(catalogue) else []
        listed = render_set(out)["listed"]
        if kept:
            check(result.returncode == 5 and "it holds 'keep.txt'" in result.stderr,
                  "%s: exit %d\n%s" % (what, result.returncode, result.stderr[-2000:]))
            check(os.path.isfile(os.path.join(out, "show.partial.CATL", "keep.txt")),
                  "%s: the file is not kept apart" % what)
        else:
            check(result.returncode == 0, "%s: exit %d\n%s"
                  % (what, result.returncode, result.stderr[-2000:]))
        check(pictures and [os.path.splitext(p)[0] for p in pictures] == listed and
              not any(os.path.islink(os.path.join(catalogue, p)) for p in pictures),
              "%s: the catalogue holds %s, the animation file lists %s" % (what, pictures, listed))
        check(read(os.path.join(user, "notes.txt")) == b"the user's notes",
              "%s: the user's notes changed" % what)


def run_stopped_at_replace(vorpane, plugin, command, config, extra, step, change,
                          device="127.0.0.1"):
    """`vorpane COMMAND` stopped before the step `step` of its commit
    (VORPANE_TEST_STOP_AT_REPLACE), where `change()` acts, then let go on; its result, or None
    when it never stopped there."""
    return run_stopped_at(vorpane, plugin, command, config, extra,
                          ("VORPANE_TEST_STOP_AT_REPLACE", step), change, device=device)


def kept_in(folder):
    """The folders a render kept in `folder` for what they held that it did not make."""
    return sorted(name for name in listdir(folder) if name.endswith(".kept"))


def check_users_files_at_commit(vorpane, plugin, work, config, fake_controller):
    """A user's file, a folder of photos and a PNG named like a frame of another scene put into
    a folder the render replaces as a whole (DIR/frames; DIR/preview of `preview --render`; the
    controller's catalogue NAME.CATL) while the render puts its set in place, the render stopped
    before each step of its commit (VORPANE_TEST_STOP_AT_REPLACE), are never lost: put there
    before the earlier folder goes aside, that folder is kept whole under a name of its own
    ("<name>.~vp....kept"), without the earlier render's frames, and the run names it and ends
    with exit 5; put there after, it lies in the new folder beside the new frames."""
    folder = os.path.join(work, "commit-users")
    out = os.path.join(folder, "o")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
    pictures = ["show%04d.png" % i for i in range(4)]
    plants = (("a user's file", "keep.txt", lambda at: write_scene(at, "the user's")),
              ("a folder of photos", "photos",
               lambda at: write_scene(os.path.join(at, "a.jpg"), "the user's")),
              ("a picture of another scene", "IMG_1234.png",
               lambda at: write_scene(at, "the user's")))

    def found(place, name):
        path = os.path.join(place, name)
        inner = os.path.join(path, "a.jpg") if os.path.isdir(path) else path
        return os.path.isfile(inner) and read(inner) == b"the user's"

    def judge(what, result, replaced, name, kept):
        if not check(result is not None, "%s: the run did not stop at its step" % what):
            return
        where = os.path.dirname(replaced)
        if kept:
            keeps = kept_in(where)
            said = ("vorpane: the earlier '%s' held '%s', which the render did not make: that "
                    "folder is kept whole as '%s'" % (
                        os.path.realpath(replaced), name,
                        os.path.join(os.path.realpath(where), keeps[0] if keeps else "?")))
            check(result.returncode == 5 and said in result.stderr and len(keeps) == 1 and
                  found(os.path.join(where, keeps[0]), name) and
                  not any(p.startswith("show") for p in listdir(os.path.join(where,
                                                                                keeps[0]))),
                  "%s: exit %d, kept %s\n%s" % (what, result.returncode, keeps,
                                                result.stderr[-2000:]))
            for keep in keeps:
                shutil.rmtree(os.path.join(where, keep))
        else:
            check(result.returncode == 0 and found(replaced, name),
                  "%s: exit %d, %s holds %s\n%s" % (what, result.returncode, replaced,
                                                     entries(replaced), result.stderr[-2000:]))
            path = os.path.join(replaced, name)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)

    first = render(vorpane, plugin, scene, out, config)
    check(first.returncode == 0, "commit users: the earlier render: exit %d" % first.returncode)
    # The steps of a render's set in DIR: its journal, the frames' folder, the journal's deletion.
    frames = os.path.join(out, "frames")
    for step, kept in ((1, True), (2, True), (3, False)):
        for what, name, put in plants:
            result = run_stopped_at_replace(
                vorpane, plugin, ["render", scene, "--out", out], config, None, step,
                lambda: put(os.path.join(frames, name)))
            judge("commit users: %s in DIR/frames before step %d" % (what, step), result,
                  frames, name, kept)
            check(frames_of(out) == pictures, "commit users: the frames are %s" % frames_of(out))
    # preview --render: the journal, the frames, the preview's pictures, the journal's deletion.
    no_leak_check = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"}
    preview = os.path.join(out, "preview")
    earlier = subprocess.run([vorpane, "preview", scene, "--render", "--out", out, "--device",
                              "127.0.0.1", "--plugin", plugin],
                             env=environment(config, no_leak_check), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=600)
    check(earlier.returncode == 0, "commit users: the earlier preview render: exit %d\n%s"
          % (earlier.returncode, earlier.stderr[-2000:]))
    result = run_stopped_at_replace(vorpane, plugin, ["preview", scene, "--render", "--out", out],
                                    config, no_leak_check, 3,
                                    lambda: write_scene(os.path.join(preview, "keep.txt"),
                                                        "the user's"))
    judge("commit users: a user's file in DIR/preview before its move", result, preview,
          "keep.txt", True)
    check(sorted(listdir(preview)) == pictures,
          "commit users: DIR/preview holds %s" % entries(preview))
    # The controller's catalogue, beside its animation file in DIR: an earlier render makes it,
    # the next one replaces it (its set's first step, the journal).
    catalogue = os.path.join(out, "show.CATL")
    for stop in (None, 1):
        fake, device = start_fake(fake_controller)
        if not check(fake is not None, "commit users: no fake controller: %s" % device):
            return
        try:
            if stop is None:
                result = render(vorpane, plugin, scene, out, config, {"vorPaneMaxZdv": "1"},
                                device)
                check(result.returncode == 0 and os.path.isdir(catalogue),
                      "commit users: the earlier render of the catalogue: exit %d\n%s"
                      % (result.returncode, result.stderr[-2000:]))
            else:
                result = run_stopped_at_replace(
                    vorpane, plugin, ["render", scene, "--out", out], config,
                    {"vorPaneMaxZdv": "1"}, stop,
                    lambda: write_scene(os.path.join(catalogue, "keep.txt"), "the user's"),
                    device=device)
        finally:
            fake.communicate(timeout=60)
    judge("commit users: a user's file in the catalogue before the commit", result, catalogue,
          "keep.txt", True)


def check_whose_set(vorpane, plugin, work, config):
    """A render knows its own frames by the record its earlier render left, never by a name's
    shape: after a render of `shot2` into a folder, a render of `shot` there (whose frame 20000
    would be named as `shot2`'s frame 0) is refused with exit 5, naming the scene whose set
    stands in the way, how many frames it holds and the step that renders anyway, and the frames
    of `shot2` stay byte for byte (so with `s10` and `s1`, `s-1` and `s`); a scene rendered
    again over its own set, frames numbered past 9,999 included, replaces it with exit 0."""
    base = os.path.join(work, "whose")
    frames_of = "fps 30\nrange %d %d\nrender frames range\n"
    for first, second, numbers in (("shot2", "shot", (0, 1)), ("s10", "s1", (0, 1)),
                                   ("s-1", "s", (0, 1))):
        folder = os.path.join(base, first)
        out = os.path.join(folder, "o")
        scenes = [write_scene(os.path.join(folder, name + ".vpscene"),
                              BOX_SCENE + frames_of % numbers) for name in (first, second)]
        result = render(vorpane, plugin, scenes[0], out, config)
        check(result.returncode == 0, "whose: %s: exit %d\n%s" % (
            first, result.returncode, result.stderr[-2000:]))
        before = tree(out)
        result = render(vorpane, plugin, scenes[1], out, config)
        said = ("vorpane: '%s/frames' holds the pictures of the scene '%s' (2 pictures), which "
                "this render did not make" % (out, first))
        check(result.returncode == 5 and said in result.stderr and
              "to render here anyway, first move that folder elsewhere" in result.stderr,
              "whose: %s over %s: exit %d\n%s" % (second, first, result.returncode,
                                                   result.stderr[-2000:]))
        check(tree(out) == before, "whose: %s over %s: changed %s" % (
            second, first, sorted(set(tree(out).items()) ^ set(before.items()))[:10]))
    folder = os.path.join(base, "long")
    out = os.path.join(folder, "o")
    scene = write_scene(os.path.join(folder, "shot.vpscene"), BOX_SCENE + frames_of % (9999, 10000))
    for run in (1, 2):
        result = render(vorpane, plugin, scene, out, config)
        check(result.returncode == 0 and
              sorted(listdir(os.path.join(out, "frames"))) == ["shot10000.png", "shot9999.png"]
              and not kept_in(out),
              "whose: past 9,999, run %d: exit %d, %s\n%s" % (
                  run, result.returncode, listdir(out), result.stderr[-2000:]))


def check_outputs_through_a_mount(vorpane, plugin, work, config):
    """Outputs that meet are judged by the folders they reach, not by the strings that name
    them: with `view` a bind mount of DIR (in a mount namespace of the render's own, as root), a
    movie named in view/frames or view/frames.partial is refused before anything is written,
    over an earlier set, and the earlier set stays as it was."""
    if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"],
                                           capture_output=True).returncode != 0:
        print("RenderEndToEnd: no mount namespace can be made here: the bind mount's rows are "
              "left out")
        return
    folder = os.path.join(work, "mounted")
    out = os.path.join(folder, "o")
    view = os.path.join(folder, "view")
    scene = os.path.join(folder, "s.vpscene")
    os.makedirs(view)
    write_scene(scene, BOX_SCENE)
    first = render(vorpane, plugin, scene, out, config, {"vorPaneMaxSwf": "1"})
    check(first.returncode == 0, "mounted: the earlier render: exit %d\n%s"
          % (first.returncode, first.stderr[-2000:]))
    mounted = ["unshare", "-m", "--propagation", "private", "sh", "-c",
               'mount --bind "$0" "$1" && shift && exec "$@"', out, view]
    for inside, what in (("frames", "the frames' folder"),
                         ("frames.partial", "the partial frames' folder")):
        write_scene(scene, BOX_SCENE + 'renderer swfOutput=on swfFile="view/%s/m.swf"\n' % inside)
        before = tree(folder)
        result = render(vorpane, plugin, scene, out, config, prefix=mounted)
        said = ("vorpane: the render's outputs meet: '%s/%s/m.swf' (the SWF movie) lies in "
                "'%s/%s' (%s)" % (view, inside, out, inside, what))
        check(result.returncode == 5 and said in result.stderr and tree(folder) == before,
              "mounted: the movie in view/%s: exit %d, changed %s\n%s" % (
                  inside, result.returncode,
                  sorted(set(tree(folder).items()) ^ set(before.items()))[:10],
                  result.stderr[-2000:]))


def check_bind_mounted_frames(vorpane, plugin, work, config):
    """A folder of the same file system bind-mounted at DIR/frames (in a mount namespace of the
    render's own, as root) is met as a mount point: the render replaces its frames inside it,
    exit 0 (never "Is a directory" at the commit, never a journal left), and a user's file there
    refuses the render up front with exit 5, the folder as it was."""
    if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"],
                                           capture_output=True).returncode != 0:
        print("RenderEndToEnd: no mount namespace can be made here: the bind-mounted frames' "
              "rows are left out")
        return
    folder = os.path.join(work, "bound")
    out = os.path.join(folder, "o")
    volume = os.path.join(folder, "vol")
    scene = write_scene(os.path.join(folder, "show.vpscene"),
                        BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n")
    first = render(vorpane, plugin, scene, out, config)
    check(first.returncode == 0, "bound: the earlier render: exit %d" % first.returncode)
    shutil.copytree(os.path.join(out, "frames"), volume)
    mounted = ["unshare", "-m", "--propagation", "private", "sh", "-c",
               'mount --bind "$0" "$1" && shift && exec "$@"', volume, os.path.join(out, "frames")]
    for keep in (False, True):
        if keep:
            write_scene(os.path.join(volume, "keep.txt"), "the user's")
        before = tree(volume)
        result = render(vorpane, plugin, scene, out, config, prefix=mounted)
        said = "/frames/keep.txt' is not a picture of this render"
        check(result.returncode == (5 if keep else 0) and (said in result.stderr) == keep and
              (not keep or tree(volume) == before) and
              sorted(listdir(volume)) == sorted(["show0000.png", "show0001.png"] +
                                                (["keep.txt"] if keep else [])) and
              not [n for n in listdir(out) if n.endswith(".moves")],
              "bound: %s: exit %d, %s, %s\n%s" % ("a user's file" if keep else "the frames",
                                                   result.returncode, listdir(volume),
                                                   listdir(out), result.stderr[-2000:]))


def check_scenes_named_alike(vorpane, plugin, work, config, fake_controller):
    """Scenes whose names share the controller's short names (`concert_intro_v1` and
    `concert_intro_v2`: one catalogue folder, one animation file) never take each other's
    outputs: with the controller's file on, v2 into v1's folder is refused for v1's frames; with
    the frames moved as the refusal advises, it is refused again, for v1's catalogue, naming the
    scene and the animation file to move with it, and nothing of v1's changes. A scene named as
    the program's working names (`~vp7FFFFFF0-00000001.tmp`, a writer's new folder of an ended
    process) is advised a name of no such form, and its set moved there as advised outlives the
    next renders, whose sweep of what ended writers left would take a folder of that form."""
    folder = os.path.join(work, "alike")
    out = os.path.join(folder, "o")
    scenes = {name: write_scene(os.path.join(folder, name + ".vpscene"),
                                BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
              for name in ("concert_intro_v1", "concert_intro_v2")}
    zdv = {"vorPaneMaxZdv": "1"}

    def run(name):
        fake, device = start_fake(fake_controller)
        if fake is None:
            return None
        try:
            return render(vorpane, plugin, scenes[name], out, config, zdv, device)
        finally:
            fake.communicate(timeout=60)

    first = run("concert_intro_v1")
    if not check(first is not None and first.returncode == 0, "alike: v1: %s" % (
            first.stderr[-2000:] if first is not None else "no fake controller")):
        return
    catalogues = [name for name in listdir(out) if name.endswith(".CATL")]
    check(len(catalogues) == 1, "alike: v1 left the catalogues %s" % catalogues)
    before = tree(out)
    second = run("concert_intro_v2")
    # The advice names v1's catalogue folder too, which the run would replace as well.
    check(second.returncode == 5 and "holds the pictures of the scene 'concert_intro_v1'"
          in second.stderr and "(and with it the scene's '%s'" % os.path.join(
              out, catalogues[0] if catalogues else "") in second.stderr and tree(out) == before,
          "alike: v2 over v1's frames: exit %d\n%s" % (second.returncode, second.stderr[-2000:]))
    os.rename(os.path.join(out, "frames"), os.path.join(out, "frames.concert_intro_v1"))
    before = tree(out)
    third = run("concert_intro_v2")
    said = ("holds the pictures of the scene 'concert_intro_v1' (4 pictures), which this render "
            "did not make")
    animations = [name for name in listdir(out) if name.endswith(".ani")]
    check(third.returncode == 5 and said in third.stderr and
          "(and with it the scene's '%s'" % os.path.join(out, animations[0] if animations else "")
          in third.stderr and tree(out) == before,
          "alike: v2 over v1's catalogue: exit %d, changed %s\n%s" % (
              third.returncode, sorted(set(tree(out).items()) ^ set(before.items()))[:10],
              third.stderr[-2000:]))

    # v1 over its own set (its catalogue, its animation file) replaces it with exit 0.
    again = run("concert_intro_v1")
    check(again.returncode == 0 and not kept_in(out) and
          [name for name in listdir(out) if name.endswith(".CATL")] == catalogues,
          "alike: v1 over its own set: exit %d, %s\n%s" % (again.returncode, sorted(listdir(out)),
                                                           again.stderr[-2000:]))

    # A scene named as a writer's new folder of an ended process.
    out = os.path.join(folder, "w")
    working = write_scene(os.path.join(folder, "~vp7FFFFFF0-00000001.tmp.vpscene"),
                          BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n")
    show = write_scene(os.path.join(folder, "show.vpscene"),
                       BOX_SCENE + "fps 30\nrange 0 1\nrender frames range\n")
    result = render(vorpane, plugin, working, out, config)
    check(result.returncode == 0, "alike: the working name: exit %d\n%s"
          % (result.returncode, result.stderr[-2000:]))
    result = render(vorpane, plugin, show, out, config)
    advised = re.search(r"for instance to '([^']*)'", result.stderr)
    if not check(result.returncode == 5 and advised is not None,
                 "alike: show over the working name: exit %d\n%s"
                 % (result.returncode, result.stderr[-2000:])):
        return
    aside = advised.group(1)
    check(os.path.dirname(aside) == out and not os.path.exists(aside) and not re.search(
              r"\.~vp[0-9A-F]{8}-[0-9A-F]{8}\.(tmp|kept|moves|aside)$|\.partial$", aside),
          "alike: the advice names '%s'" % aside)
    os.rename(os.path.join(out, "frames"), aside)
    moved = tree(aside)
    for run_ in (1, 2):
        result = render(vorpane, plugin, show, out, config)
        check(result.returncode == 0 and tree(aside) == moved,
              "alike: show after the move, run %d: exit %d, '%s' holds %s\n%s" % (
                  run_, result.returncode, aside, sorted(tree(aside)) if os.path.isdir(aside)
                  else "nothing", result.stderr[-2000:]))


def check_mounted_frames_keep_users_files(vorpane, plugin, work, config):
    """A tmpfs or a same-file-system bind mount at DIR/frames (in a mount namespace of the test's
    own, as root): a user's file put there at a name the new set writes and the earlier record
    does not list, after the render's last look (before its commit), is kept as a plain folder's
    is: under a ".kept" name beside the new frames, named, exit 5; the next render completes."""
    if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"],
                                           capture_output=True).returncode != 0:
        print("RenderEndToEnd: no mount namespace can be made here: the mounted frames' kept "
              "rows are left out")
        return
    for kind in ("tmpfs", "bind"):
        folder = os.path.join(work, "mounted-" + kind)
        out = os.path.join(folder, "o")
        frames = os.path.join(out, "frames")
        volume = os.path.join(folder, "vol")
        os.makedirs(frames)
        os.makedirs(volume)
        scene = write_scene(os.path.join(folder, "show.vpscene"),
                            BOX_SCENE + "fps 30\nrange 0 3\nrender frames range\n")
        holder = subprocess.Popen(["unshare", "-m", "--propagation", "private", "sleep", "600"])
        try:
            mine = os.readlink("/proc/self/ns/mnt")
            for _ in range(3000):
                if os.readlink("/proc/%d/ns/mnt" % holder.pid) != mine:
                    break
                subprocess.run(["sleep", "0.01"])
            enter = ["nsenter", "-t", str(holder.pid), "-m", "--"]
            mount = (["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", frames] if kind == "tmpfs"
                     else ["mount", "--bind", volume, frames])
            subprocess.run(enter + mount, check=True)

            def inside(path):
                return "/proc/%d/root%s" % (holder.pid, path)

            what = "mounted %s" % kind
            first = render(vorpane, plugin, scene, out, config, prefix=enter)
            check(first.returncode == 0, "%s: the earlier render: exit %d\n%s"
                  % (what, first.returncode, first.stderr[-2000:]))
            write_scene(scene, BOX_SCENE + "fps 30\nrange 0 5\nrender frames range\n")
            result = run_stopped_at(
                vorpane, plugin, ["render", scene, "--out", out], config, None,
                ("VORPANE_TEST_STOP_AT_REPLACE", 1),
                lambda: write_scene(inside(os.path.join(frames, "show0005.png")), "the user's"),
                prefix=enter)
            if not check(result is not None, "%s: the run did not stop at its commit" % what):
                continue
            kept = [name for name in os.listdir(inside(frames)) if name.endswith(".kept")]
            check(result.returncode == 5 and "held 'show0005.png', which the render did not "
                  "make, at a name its pictures take: it is kept as" in result.stderr and
                  len(kept) == 1 and read(inside(os.path.join(frames, kept[0]))) == b"the user's"
                  and sorted(n for n in os.listdir(inside(frames)) if n.endswith(".png")) ==
                  ["show%04d.png" % i for i in range(6)],
                  "%s: a user's file at a new name: exit %d, %s\n%s" % (
                      what, result.returncode, sorted(os.listdir(inside(frames))),
                      result.stderr[-2000:]))
            again = render(vorpane, plugin, scene, out, config, prefix=enter)
            check(again.returncode == 0 and
                  [n for n in os.listdir(inside(frames)) if n.endswith(".kept")] == kept,
                  "%s: the next render: exit %d, %s\n%s" % (
                      what, again.returncode, sorted(os.listdir(inside(frames))),
                      again.stderr[-2000:]))
        finally:
            holder.kill()
            holder.wait()


def run_meeting(vorpane, plugin, source, work, config, fake_controller):
    check_scenes_named_alike(vorpane, plugin, work, config, fake_controller)
    check_mounted_frames_keep_users_files(vorpane, plugin, work, config)
    check_bind_mounted_frames(vorpane, plugin, work, config)
    check_whose_set(vorpane, plugin, work, config)
    check_outputs_that_meet(vorpane, plugin, work, config)
    check_users_files(vorpane, plugin, work, config, fake_controller)
    check_users_files_at_commit(vorpane, plugin, work, config, fake_controller)
    check_outputs_through_a_mount(vorpane, plugin, work, config)


def run_outputs(vorpane, plugin, source, work, config, fake_controller):
    check_unwritable_outputs(vorpane, plugin, work, config)
    check_not_offered(vorpane, plugin, work, config)
    check_names(vorpane, plugin, work, config)
    check_names_beyond_the_code_page(vorpane, plugin, work, config)
    check_killed_while_in_place(vorpane, plugin, work, config, fake_controller)
    check_two_renders(vorpane, plugin, work, config)
    check_hostile_journals(vorpane, plugin, work, config)
    check_special_and_long_names(vorpane, plugin, work, config)
    check_set_across_folders(vorpane, plugin, work, config)
    check_links_and_names(vorpane, plugin, work, config)
    check_names_changed_during_frames(vorpane, plugin, work, config, fake_controller)
    check_interrupted_preview(vorpane, plugin, work, config)
    check_nested_outputs(vorpane, plugin, work, config)
    check_refused_inside_running(vorpane, plugin, work, config)
    check_swapped_during_import(vorpane, plugin, work, config)
    check_other_users_lock(vorpane, plugin, work, config)
    check_failed_listing(vorpane, plugin, work, config, fake_controller)
    check_failing_disk(vorpane, plugin, work, config)


def run_kept(vorpane, plugin, source, work, config, fake_controller):
    check_kept_and_placed(vorpane, plugin, source, work, config)
    check_outputs_over_inputs(vorpane, plugin, work, config, fake_controller)
    check_names_no_command_writes_at(vorpane, plugin, work, config, fake_controller)


def run_scenes(vorpane, plugin, source, work, config, fake_controller):
    for scene in [os.path.join(source, "examples", "primitives.vpscene")] + [
            os.path.join(source, "tests", "host", "scenes", name + ".glb")
            for name in ("boxes_10k", "knot_10k", "planes_10k", "spheres_10k")]:
        check_scene(vorpane, plugin, scene, work, config)


def run_pictures(vorpane, plugin, source, work, config, fake_controller):
    check_pictures(vorpane, plugin, source, work, config)
    check_turned_example(vorpane, plugin, source, work, config)


def run_deep(vorpane, plugin, source, work, config, fake_controller):
    check_deep_scenes(vorpane, plugin, work, config)


def run_controller(vorpane, plugin, source, work, config, fake_controller):
    example = os.path.join(source, "examples", "primitives.vpscene")
    check_controller(vorpane, plugin, example, work, config, fake_controller)
    check_failed_render(vorpane, plugin, example, work, config, fake_controller)
    check_full_disk(vorpane, plugin, example, work, config)
    if os.environ.get("VP_NETNS") == "loopback":
        check_broadcast_seen(vorpane, plugin, example, work, config)
    check_refused_and_unwritable(vorpane, plugin, example, work, config)


def run_stalled(vorpane, plugin, source, work, config, fake_controller):
    # Mostly waiting for the link's deadline: a group of its own, so that it waits beside the
    # others rather than after them.
    example = os.path.join(source, "examples", "primitives.vpscene")
    check_stalled_controller(vorpane, plugin, example, work, config, fake_controller)


# The checks in groups that run as tests of their own, side by side.
GROUPS = {"scenes": run_scenes, "pictures": run_pictures, "deep": run_deep,
          "controller": run_controller, "stalled": run_stalled, "outputs": run_outputs,
          "meeting": run_meeting,
          "kept": run_kept}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in GROUPS:
        sys.exit(__doc__)
    group, vorpane, plugin, source, fake_controller = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="vp-render-") as work:
        config = os.path.join(work, "config")
        os.makedirs(config)
        GROUPS[group](vorpane, plugin, source, work, config, fake_controller)
    if FAILURES:
        sys.exit("RenderEndToEnd %s: %d failures" % (group, len(FAILURES)))
    print("RenderEndToEnd %s: all renders as expected" % group)


if __name__ == "__main__":
    main()
