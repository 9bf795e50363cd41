#!/usr/bin/env python3
"""Reads the SWF writer's movies with an independent parser (yaswfp, Debian's python3-yaswfp).

Runs the SwfMovieFiles tests of the given stream test program with VP_SWF_MOVIE_DIR set to a
fresh folder, so that they write their movies there, each with a <name>.json that says what it
must show. Every movie must then parse without a failing tag, and match its description: the
file length field equals the file's size (yaswfp does not check it), the frame count, frame rate
and stage, the tag order, and per shape the line style colours and each line as the edge records
from its start that add up to its end, all in the line's colour.

Usage: SwfReaderCheck.py STREAM_TESTS_PROGRAM
"""

import io
import json
import os
import struct
import subprocess
import sys
import tempfile

try:
    from yaswfp import swfparser
except ImportError:
    sys.exit("SwfReaderCheck: %s finds no yaswfp (the Debian package python3-yaswfp serves "
             "/usr/bin/python3)" % sys.executable)

MOVIES = ["one_frame", "many_frames", "all_blanked", "split_4k", "colours_40000", "protected"]


def signed(value, bits):
    """A RECT field that yaswfp reads unsigned, as the signed value it holds."""
    if bits > 0 and value >= 1 << (bits - 1):
        return value - (1 << bits)
    return value


def rect_bits(data, offset):
    """The bit count of the RECT that starts at `offset`."""
    return data[offset] >> 3


def define_shape_offsets(data, first_tag):
    """Offsets of the DefineShape bodies, from the tag headers."""
    offsets = []
    at = first_tag
    while at + 2 <= len(data):
        (header,) = struct.unpack_from("<H", data, at)
        code, length = header >> 6, header & 0x3F
        at += 2
        if length == 0x3F:
            (length,) = struct.unpack_from("<I", data, at)
            at += 4
        if code == 2:
            offsets.append(at)
        if code == 0:
            break
        at += length
    return offsets


def check_shape(problems, label, tag, bounds_bits, expected):
    shapes = tag.Shapes
    styles = [tuple(style.Color) for style in shapes.LineStyles.LineStyles]
    want_styles = [tuple(color) for color in expected["styles"]]
    if styles != want_styles:
        problems.append("%s: %d styles %s... instead of %d %s..." % (
            label, len(styles), styles[:3], len(want_styles), want_styles[:3]))
        return
    # Bounds cover the lines (inverted without any).
    x_min, x_max, y_min, y_max = (signed(v, bounds_bits) for v in tag.ShapeBounds)
    lines = expected["lines"]
    if lines and not (x_min <= min(min(l["from"][0], l["to"][0]) for l in lines)
                      and x_max >= max(max(l["from"][0], l["to"][0]) for l in lines)
                      and y_min <= min(min(l["from"][1], l["to"][1]) for l in lines)
                      and y_max >= max(max(l["from"][1], l["to"][1]) for l in lines)):
        problems.append("%s: bounds %s do not hold the lines" % (label, (x_min, x_max, y_min, y_max)))
    if not lines and not (x_min > x_max and y_min > y_max):
        problems.append("%s: bounds of a shape without lines are not inverted" % label)

    # The pen walk: each edge record with its start, end and style.
    edges = []
    x = y = style = 0
    for record in shapes.ShapeRecords:
        if record.name == "StyleChangeRecord":
            if record.StateMoveTo:
                x, y = record.MoveDeltaX, record.MoveDeltaY
            if record.StateLineStyle:
                style = record.LineStyle
            if record.StateNewStyles or record.StateFillStyle0 or record.StateFillStyle1:
                problems.append("%s: unexpected fill or new styles" % label)
                return
        elif record.name == "StraightEdgeRecord":
            dx = getattr(record, "DeltaX", 0)
            dy = getattr(record, "DeltaY", 0)
            if record.NumBits + 2 > 17:
                problems.append("%s: an edge record of %d bits" % (label, record.NumBits + 2))
            edges.append(((x, y), (x + dx, y + dy), style))
            x, y = x + dx, y + dy
        else:
            problems.append("%s: unexpected record %s" % (label, record.name))
            return

    at = 0
    for number, line in enumerate(lines):
        start, end, color = tuple(line["from"]), tuple(line["to"]), tuple(line["color"])
        if at >= len(edges) or edges[at][0] != start:
            problems.append("%s: line %d does not start at %s" % (label, number, start))
            return
        while True:
            if at >= len(edges):
                problems.append("%s: line %d does not reach %s" % (label, number, end))
                return
            _, reached, index = edges[at]
            if not 1 <= index <= len(styles) or styles[index - 1] != color:
                problems.append("%s: line %d drawn in style %d, not in %s" % (
                    label, number, index, color))
                return
            at += 1
            if reached == end:
                break
    if at != len(edges):
        problems.append("%s: %d edge records beyond the lines" % (label, len(edges) - at))


def check_movie(folder, name):
    problems = []
    with open(os.path.join(folder, name + ".swf"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, name + ".json")) as f:
        expected = json.load(f)
    parsed = swfparser.SWFParser(io.BytesIO(data))
    header = parsed.header
    if header.Signature != "FWS" or header.Version != 5:
        problems.append("%s: header %s %d" % (name, header.Signature, header.Version))
    if header.FileLength != len(data):
        problems.append("%s: FileLength %d, file size %d" % (name, header.FileLength, len(data)))
    if header.FrameCount != expected["frameCount"]:
        problems.append("%s: frame count %d" % (name, header.FrameCount))
    if header.FrameRate != expected["frameRate"]:
        problems.append("%s: frame rate %d" % (name, header.FrameRate))
    stage_bits = rect_bits(data, 8)
    stage = [signed(v, stage_bits) for v in header.FrameSize]
    if stage != expected["stage"]:
        problems.append("%s: stage %s" % (name, stage))

    failing = [tag.name for tag in parsed.tags if type(tag).__name__ == "FailingObject"]
    if failing:
        problems.append("%s: tags that fail to parse: %s" % (name, failing))
        return problems
    names = [tag.name for tag in parsed.tags]
    if names != expected["tags"]:
        problems.append("%s: tags %s instead of %s" % (name, names, expected["tags"]))
        return problems

    first_tag = 8 + (5 + 4 * stage_bits + 7) // 8 + 4
    offsets = define_shape_offsets(data, first_tag)
    shapes = [tag for tag in parsed.tags if tag.name == "DefineShape"]
    if len(shapes) != len(expected["shapes"]) or len(offsets) != len(shapes):
        problems.append("%s: %d shapes" % (name, len(shapes)))
        return problems
    for number, (tag, offset, want) in enumerate(zip(shapes, offsets, expected["shapes"])):
        check_shape(problems, "%s shape %d" % (name, number), tag,
                    rect_bits(data, offset + 2), want)
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="vp-swf-") as folder:
        environment = dict(os.environ, VP_SWF_MOVIE_DIR=folder)
        run = subprocess.run([program, "--gtest_filter=SwfMovieFiles.*"], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            sys.exit("SwfReaderCheck: the movie tests failed")
        passed = failed = 0
        for name in MOVIES:
            problems = check_movie(folder, name)
            if problems:
                failed += 1
                print("FAIL %s" % name)
                for problem in problems:
                    print("  " + problem)
            else:
                passed += 1
                print("ok   %s" % name)
        print("%d passed, %d failed" % (passed, failed))
        sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
