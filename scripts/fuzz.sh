#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs each for the
# given number of seconds, one core each, all at once:
#   scripts/fuzz.sh 900                 # every target for 15 minutes
#   scripts/fuzz.sh 60 ir_file          # one target for a minute
# Each run starts from the checked-in seeds (fuzz/corpus), every input that
# once failed (fuzz/crashes) and, for the state and store targets, an input at
# the target's size cap (fuzz/make-cap-inputs.py); inputs may grow to that cap.
# What a run learns stays in build/fuzz-corpus, what it finds lands in
# build/fuzz-findings/<target>, its log in build/fuzz-logs.
# Copy a finding into fuzz/crashes/<target>/ once it is mended, so the test
# command replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-900}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(state_chunk ir_file store_json scene_actions legacy_preset)
fi

export CCACHE_BASEDIR="$PWD"
cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTARNWHISTLE_FUZZ=ON -DTARNWHISTLE_BUILD_TESTS=OFF -DTARNWHISTLE_BUILD_BENCHMARKS=OFF -DTARNWHISTLE_BUILD_HOST=OFF
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}" -j"${FUZZ_BUILD_JOBS:-$(nproc)}"

# The largest input each target's gate takes: a host's state chunk (and a
# legacy preset, which holds one), a store file (and a scene file, which is one).
max_len_of() {
    case "$1" in
        state_chunk | legacy_preset) echo 1048576 ;;
        store_json | scene_actions) echo 4194304 ;;
        *) echo 65536 ;;
    esac
}

# Four to five times what an ordinary input at the target's cap (a seed padded
# with one long value to the cap) costs in this instrumented build, so that only
# an input costing more than its size is a finding, while an ordinary one still
# has room when the runs of this script share the cores with each other and with
# builds. Measured in build/fuzz on 8 busy cores, each input run alone a few
# times, as libFuzzer times it (seconds, fastest to slowest run):
#   target         cap     ordinary   the cap input  timeout
#   state_chunk    1 MiB   1.5-3.1    1.9-3.3         15
#   legacy_preset  1 MiB   8.0-13.8   9.9-17.5        60
#   store_json     4 MiB   14-28      15-25          120  (read as each kind of store file)
#   scene_actions  4 MiB   18-27      17-28          120  (a scene holding a 1 MiB state)
#   ir_file        64 KiB  0.01-0.03  -                2
# An ordinary IR file costs far less than libFuzzer's least timeout, a second;
# the costliest metadata the gate takes at that size (an iXML chunk full of
# names) costs up to half a second when six runs share the cores, hence two.
timeout_of() {
    case "$1" in
        state_chunk) echo 15 ;;
        legacy_preset) echo 60 ;;
        store_json | scene_actions) echo 120 ;;
        *) echo 2 ;;
    esac
}

pids=()
for target in "${targets[@]}"; do
    corpus="build/fuzz-corpus/$target"
    findings="build/fuzz-findings/$target"
    mkdir -p "$corpus" "$findings" build/fuzz-logs
    cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    cp -n fuzz/crashes/"$target"/* "$corpus"/ 2>/dev/null || true
    # Written afresh each run, so that every run reaches the cap at least once,
    # whatever the corpus learned or dropped before.
    python3 fuzz/make-cap-inputs.py "$target" "$corpus"
    # A hang, a huge allocation or undefined behaviour is a finding like a crash:
    # every input, the largest included, must return within its timeout, stay
    # far below the memory cap and raise no report of the undefined-behaviour
    # sanitizer. An input is reported as slow only at that same timeout, so the
    # findings folder holds nothing that is not a finding.
    ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1" \
        UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$PWD/fuzz/ubsan.supp" \
        "build/fuzz/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -timeout="$(timeout_of "$target")" -report_slow_units="$(timeout_of "$target")" -rss_limit_mb=2048 \
        -malloc_limit_mb=256 -max_len="$(max_len_of "$target")" -print_final_stats=1 -artifact_prefix="$findings/" \
        >"build/fuzz-logs/$target.log" 2>&1 &
    pids+=($!)
    echo "fuzz_$target running (pid $!), log build/fuzz-logs/$target.log"
done

status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for target in "${targets[@]}"; do
    echo "== $target"
    grep -E "^(stat::|#[0-9]+ +DONE)|ERROR|Done [0-9]+ runs" "build/fuzz-logs/$target.log" | tail -8 || true
    ls "build/fuzz-findings/$target"
done
exit $status
