#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, host, tests,
# benchmarks) and runs every test. The threaded capture, update-check and
# Character-action tests also run under ThreadSanitizer, and every records,
# voicing, library, plug-in and browser test under AddressSanitizer, each in a
# build folder of its own.
# Window tests need a display, so the test runs sit inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
python3 scripts/check-layers.py
jobs="$(nproc)"

for sanitizer in thread address; do
    build="build/$sanitizer"
    filter='CaptureRoad.*:StateChunk.*:Snapshot.*:UpdateCheckService.*:CharacterActions.*'
    programs=(plugin)
    if [ "$sanitizer" = address ]; then
        filter='*'
        programs=(records voicing library plugin browsers)
    fi
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWHISTLE_SANITIZER="$sanitizer" \
        -DTARNWHISTLE_BUILD_HOST=OFF -DTARNWHISTLE_BUILD_BENCHMARKS=OFF
    targets=("${programs[@]/#/tarnwhistle_}")
    cmake --build "$build" --target "${targets[@]/%/_tests}" -j"$jobs"
    for program in "${programs[@]}"; do
        echo "${program^} tests ($filter) under the $sanitizer sanitizer"
        # The browser windows need a display.
        display=()
        if [ "$program" = browsers ]; then
            display=(xvfb-run -a -s "-screen 0 1280x1024x24")
        fi
        TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="detect_leaks=1" \
            "${display[@]}" "$build/tests/tarnwhistle_${program}_tests" --gtest_brief=1 --gtest_filter="$filter"
    done
done

# An editor closed while its update check runs, and the processor after it,
# must leave no thread and no message behind: those editor tests run under
# AddressSanitizer too (the click test needs a window and runs in ctest only).
cmake --build build/address --target tarnwhistle_editor_tests -j"$jobs"
echo "Editor update-check tests under the address sanitizer"
ASAN_OPTIONS="detect_leaks=1" xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/address/tests/tarnwhistle_editor_tests --gtest_brief=1 \
    --gtest_filter='EditorUpdateCheck.*-EditorUpdateCheck.theProductNameOpensTheSupportPageOncePerClick'

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"

cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$jobs" "$@"
