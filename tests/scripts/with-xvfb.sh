#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb at 1280 x 1024 x 24, without TCP, on a
# display number of its own, so that test programs run in parallel never share a display, a
# pointer or a focus. The command sees DISPLAY and VORPANE_UI=x11; the server ends with it.
# Without Xvfb the command is not run and this fails.
# The number is named, not left to the server (-displayfd alone): a server picks the first number
# whose socket it can make, and servers in network namespaces of their own (scripts/loopback-netns)
# each make the same one, then share its lock and compiled keymap files, and one fails to start.
# Named, a number another server holds is refused by the server's lock, which every namespace
# sees, and the next is tried; -displayfd still says when the server accepts connections.
# The server never resets (-noreset): by default it resets whenever its last client leaves, and a
# program that connects in that moment (a test's next connection, a second program) finds no
# server. The windows a test leaves go with its connection all the same.
# With --wm first, a window manager (openbox) runs on the server before the command starts and
# ends with it, for the tests of windows that live under one.
set -euo pipefail
wm=
if [ "${1:-}" = "--wm" ]; then
    wm=1
    shift
fi
if ! command -v Xvfb >/dev/null; then
    echo "with-xvfb: Xvfb is not installed (scripts/setup installs it)" >&2
    exit 1
fi
if [ -n "$wm" ] && ! command -v openbox >/dev/null; then
    echo "with-xvfb: openbox is not installed (scripts/setup installs it)" >&2
    exit 1
fi
work=$(mktemp -d)
server=
manager=
cleanup() {
    if [ -n "$manager" ]; then
        kill "$manager" 2>/dev/null || true
        wait "$manager" 2>/dev/null || true
    fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# The numbers tried start at a place of this run's own among 20 to 1019, away from the desktop's.
display=
first=$((20 + $$ % 1000))
for try in $(seq 0 63); do
    number=$((20 + (first - 20 + try) % 1000))
    rm -f "$work/display"
    mkfifo "$work/display"
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$work/display" 2>"$work/log" &
    server=$!
    # The read ends when the server has written its display number, or with nothing when it
    # died (the number taken, or another fault, which the last try's log tells).
    read -r display <"$work/display" || true
    if [ -n "$display" ]; then
        break
    fi
    wait "$server" 2>/dev/null || true
    server=
done
if [ -z "$display" ]; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
fi
echo "with-xvfb: Xvfb on display :$display" >&2
if [ -n "$wm" ]; then
    # Openbox runs its start-up command once it manages the screen; the read waits for that.
    mkfifo "$work/managing"
    mkdir -p "$work/home"
    HOME="$work/home" DISPLAY=":$display" openbox --sm-disable \
        --startup "sh -c 'echo managing >$work/managing'" >"$work/wm-log" 2>&1 &
    manager=$!
    ready=
    read -r -t 30 ready <"$work/managing" || true
    if [ -z "$ready" ]; then
        echo "with-xvfb: openbox did not start:" >&2
        cat "$work/wm-log" >&2
        exit 1
    fi
    echo "with-xvfb: openbox manages the screen" >&2
fi
DISPLAY=":$display" VORPANE_UI=x11 "$@"
