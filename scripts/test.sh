#!/usr/bin/env bash
# Installs the dependencies, builds everything (plug-in, host, tests,
# benchmarks) and runs every test. The threaded capture, update-check and
# Character-action tests also run under ThreadSanitizer; the records, voicing,
# analysis, library, plug-in, browser and fuzz replay tests, the editor's
# update-check lifetime tests and its font-folder test, run under
# AddressSanitizer; each sanitizer has a
# build folder of its own. The fuzz replay feeds every seed and every input that
# once failed (fuzz/corpus, fuzz/crashes) through the fuzz targets' entry
# functions, with any single allocation over 256 MB counted as a failure.
# Window tests need a display, so those runs sit inside a virtual X server
# whose one window manager starts before any test program does.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout hash as relative ones, so a fresh clone elsewhere
# still finds what the compiler cache holds. The sanitizer builds carry debug
# information, for which the compiler cache would also hash the folder a build
# runs in; left out, a clone in another folder reuses them too (its stack
# traces then name the first clone's folder as the compile folder).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

scripts/deps.sh
python3 scripts/check-layers.py
jobs="$(nproc)"
display=(xvfb-run -a -s "-screen 0 1280x1024x24" "$PWD/scripts/desktop-session.sh")

for sanitizer in thread address; do
    build="build/$sanitizer"
    filter='CaptureRoad.*:StateChunk.*:Snapshot.*:UpdateCheckService.*:CharacterActions.*'
    programs=(plugin)
    if [ "$sanitizer" = address ]; then
        filter='*'
        programs=(records voicing analysis library plugin fuzz browsers editor)
    fi
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWHISTLE_SANITIZER="$sanitizer" \
        -DTARNWHISTLE_BUILD_HOST=OFF -DTARNWHISTLE_BUILD_BENCHMARKS=OFF
    targets=("${programs[@]/#/tarnwhistle_}")
    cmake --build "$build" --target "${targets[@]/%/_tests}" -j"$jobs"
    for program in "${programs[@]}"; do
        asan_options="detect_leaks=1"
        program_filter="$filter"
        wrapper=()
        case "$program" in
            fuzz) asan_options="$asan_options:max_allocation_size_mb=256:allocator_may_return_null=0" ;;
            browsers) wrapper=("${display[@]}") ;;
            # An editor closed while its update check runs, and the processor
            # after it, must leave no thread and no message behind; an editor
            # opened over font folders holding names that are not UTF-8 must
            # read none of them past its buffers. The click test needs a real
            # window and runs in ctest only.
            editor)
                wrapper=("${display[@]}")
                program_filter='EditorUpdateCheck.*:EditorFonts.*-EditorUpdateCheck.theProductNameOpensTheSupportPageOncePerClick'
                ;;
        esac
        echo "${program^} tests ($program_filter) under the $sanitizer sanitizer"
        TSAN_OPTIONS="halt_on_error=1" ASAN_OPTIONS="$asan_options" \
            "${wrapper[@]}" "$build/tests/tarnwhistle_${program}_tests" --gtest_brief=1 --gtest_filter="$program_filter"
    done
done

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"

cd "$build"
"${display[@]}" ctest --output-on-failure -j"$jobs" "$@"
