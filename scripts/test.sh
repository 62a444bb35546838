#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, host, tests,
# benchmarks) and runs every test; window tests need a display, so the whole
# run sits inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)" "$@"
