#!/usr/bin/env python3
"""File > Render of `vorpane open` against `vorpane render` of one scene, side by side.

Runs under an X server with a window manager (scripts/bench --windowed-render starts Xvfb and
openbox through tests/scripts/with-xvfb.sh --wm). Both renders run pinned to the same cores, one
after the other, in pairs; the windowed one is driven as a user drives it: Alt+F, Enter on the
main window through XTest, timed from the key to the box the render ends with ("Render": the laser
device on loopback does not answer, which both renders say as a warning). Prints each pair's wall
times and their ratio, then the median ratio; then how soon Esc in the progress window of one
more File > Render, 2 s into it, stops it (to its line on the console, which the render writes once
it has kept its frames apart).

  windowed_render.py VORPANE PLUGIN [--frames N] [--size W H] [--pairs N] [--cores LIST]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

X = ctypes.CDLL(ctypes.util.find_library("X11"))
XTST = ctypes.CDLL(ctypes.util.find_library("Xtst"))
Window = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XSetInputFocus.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_ulong]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XSetErrorHandler.argtypes = [ctypes.c_void_p]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

XK_ALT_L, XK_F, XK_RETURN, XK_ESCAPE = 0xFFE9, 0x66, 0xFF0D, 0xFF1B
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


def windows_named(display, prefix, parent=None):
    """The windows below `parent` (the root) whose name starts with `prefix`."""
    parent = X.XDefaultRootWindow(display) if parent is None else parent
    root, up = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    found = []
    if X.XQueryTree(display, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children),
                    ctypes.byref(count)) == 0:
        return found
    kids = [children[i] for i in range(count.value)]
    if children:
        X.XFree(children)
    for kid in kids:
        name = ctypes.c_char_p()
        if X.XFetchName(display, kid, ctypes.byref(name)) != 0 and name.value is not None:
            if name.value.decode("latin-1").startswith(prefix):
                found.append(kid)
            X.XFree(name)
        found.extend(windows_named(display, prefix, kid))
    return found


def wait_for(what, limit, step=0.005):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = what()
        if found:
            return found
        time.sleep(step)
    return None


def stroke(display, keysym, modifier=None):
    codes = [X.XKeysymToKeycode(display, k) for k in ([modifier] if modifier else []) + [keysym]]
    for code in codes:
        XTST.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        XTST.XTestFakeKeyEvent(display, code, 0, 0)
    X.XSync(display, 0)


def console_render(args, scene, out, env):
    started = time.monotonic()
    subprocess.run(["taskset", "-c", args.cores, args.vorpane, "render", scene, "--out", out,
                    "--device", "127.0.0.1", "--plugin", args.plugin, "--quiet"],
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - started


def windowed_render(args, display, scene, out, env, log, cancel_after=None):
    with open(log, "w") as err:
        run = subprocess.Popen(["taskset", "-c", args.cores, args.vorpane, "open", scene, "--out",
                                out, "--device", "127.0.0.1", "--plugin", args.plugin],
                               env=env, stdout=subprocess.DEVNULL, stderr=err)
    try:
        main = wait_for(lambda: windows_named(display, "vorPane max host"), 120, 0.05)
        if not main or not wait_for(lambda: "close the main window to end" in open(log).read(),
                                    120, 0.05):
            sys.exit("bench: the main window of `vorpane open` does not show; see " + log)
        time.sleep(1.0)  # the manager frames and focuses it
        X.XSetInputFocus(display, main[0], 2, 0)
        stroke(display, XK_F, XK_ALT_L)
        time.sleep(0.3)  # the menu opens on "Render"
        started = time.monotonic()
        stroke(display, XK_RETURN)
        progress = wait_for(lambda: windows_named(display, "Rendering frames"), 60)
        if not progress:
            sys.exit("bench: File > Render shows no progress window; see " + log)
        if cancel_after is not None:
            time.sleep(cancel_after)
            X.XSetInputFocus(display, progress[0], 2, 0)
            X.XSync(display, 0)
            time.sleep(0.2)
            cancelled = time.monotonic()
            stroke(display, XK_ESCAPE)
            if not wait_for(lambda: "vorpane: cancelled at frame" in open(log).read(), 60, 0.001):
                sys.exit("bench: Esc does not cancel File > Render; see " + log)
            return time.monotonic() - cancelled
        box = wait_for(lambda: [w for w in windows_named(display, "Render")
                                if not windows_named(display, "Rendering ")], 3600)
        took = time.monotonic() - started
        if not box:
            sys.exit("bench: File > Render does not end; see " + log)
        return took
    finally:
        run.terminate()
        run.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vorpane")
    parser.add_argument("plugin")
    parser.add_argument("--frames", type=int, default=1001)
    parser.add_argument("--size", type=int, nargs=2, default=[320, 240])
    parser.add_argument("--pairs", type=int, default=2)
    parser.add_argument("--cores", default="0,1")
    args = parser.parse_args()
    display = X.XOpenDisplay(None)
    if not display:
        sys.exit("bench: no X server at DISPLAY")
    X.XSetErrorHandler(ERROR_HANDLER)
    work = tempfile.mkdtemp(prefix="vp-windowed-bench-")
    try:
        scene = os.path.join(work, "torus.vpscene")
        last = args.frames - 1
        with open(scene, "w") as f:
            f.write(f"fps 30\nrange 0 {last}\n"
                    "torus Ring 1 0.3\n"
                    "camera Cam fov 50 clip 1 100 at 6 -9 5 target 0 0 0 up 0 0 1\n"
                    f"key Cam {last} at -6 -9 5 target 0 0 0 up 0 0 1\n"
                    "view camera Cam\n"
                    f"render size {args.size[0]} {args.size[1]} frames range\n")
        env = dict(os.environ, VORPANE_CONFIG_DIR=os.path.join(work, "config"))
        os.makedirs(env["VORPANE_CONFIG_DIR"])
        print(f"{args.frames} frames of a torus under a moving camera, {args.size[0]} x "
              f"{args.size[1]}, on cores {args.cores}")
        print(f"{'pair':>4} {'render (s)':>11} {'File > Render (s)':>18} {'ratio':>6}")
        ratios = []
        for pair in range(args.pairs):
            console = console_render(args, scene, os.path.join(work, f"console{pair}"), env)
            windowed = windowed_render(args, display, scene, os.path.join(work, f"open{pair}"),
                                       env, os.path.join(work, f"open{pair}.log"))
            ratios.append(windowed / console)
            print(f"{pair + 1:>4} {console:>11.2f} {windowed:>18.2f} {ratios[-1]:>6.2f}",
                  flush=True)
        print(f"median ratio File > Render / render: {statistics.median(ratios):.2f}")
        heard = windowed_render(args, display, scene, os.path.join(work, "cancelled"), env,
                                os.path.join(work, "cancelled.log"), cancel_after=2.0)
        print(f"Esc in the progress window to the render's stop line: {heard * 1000:.0f} ms",
              flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
