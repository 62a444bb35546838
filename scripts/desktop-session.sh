#!/usr/bin/env bash
# Runs a command on the current X server with one window manager for the whole
# run. It is started, and ready, before the command opens its first window: a
# program that sees no window manager when it starts remembers that, and a
# window manager that arrives while other programs are opening and closing
# windows can make their X calls fail.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

signal_folder="$(mktemp -d)"
trap 'rm -rf "$signal_folder"' EXIT
ready="$signal_folder/ready"

# Openbox runs the start-up command once it manages the screen.
openbox --sm-disable --startup "touch $ready" >"$signal_folder/log" 2>&1 &
window_manager=$!

for _ in $(seq 1 1000); do
    [ -e "$ready" ] && break
    if ! kill -0 "$window_manager" 2>/dev/null; then
        echo "the window manager ended before it was ready:" >&2
        cat "$signal_folder/log" >&2
        exit 1
    fi
    sleep 0.02
done
if [ ! -e "$ready" ]; then
    echo "the window manager was not ready within 20 s" >&2
    kill "$window_manager" 2>/dev/null || true
    exit 1
fi

status=0
"$@" || status=$?

kill "$window_manager" 2>/dev/null || true
wait "$window_manager" 2>/dev/null || true
exit "$status"
