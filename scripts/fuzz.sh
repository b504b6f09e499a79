#!/bin/sh
# The libFuzzer targets for the readers of outside input, built with clang in build/fuzz.
#
#   scripts/fuzz.sh                    the check that the test command runs: each target replays its
#                                      whole committed corpus, then runs a fixed number of inputs
#                                      mutated from a fixed seed. The same tree gives the same inputs.
#   scripts/fuzz.sh --explore SECONDS  open-ended exploration, by hand: a random seed, a corpus that
#                                      grows in build/fuzz/corpus from run to run.
#
# A target fails on a crash, a failed check, or an input that runs over 20 s; the input is left in
# build/fuzz/findings. What exploration finds belongs in tests/fuzz/seeds (and a test row) once
# mended, so that the check replays it from then on.
set -eu
cd "$(dirname "$0")/.."

mode=check seconds=0
case "${1:-}" in
    "") ;;
    --explore) mode=explore seconds="${2:?--explore takes a number of seconds}" ;;
    *) echo "usage: $0 [--explore SECONDS]" >&2; exit 2 ;;
esac
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$PWD"

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVEN_BUILD_FUZZERS=ON -DTOLVEN_BUILD_PLUGIN=OFF -DTOLVEN_BUILD_TESTS=OFF -DTOLVEN_BUILD_BENCH=OFF >/dev/null
targets="StateDocumentFuzz StageModeDocumentFuzz OscDatagramFuzz ImpulseResponseProbeFuzz"
cmake --build build/fuzz --parallel "$jobs" --target $targets

# The committed corpus of a target: the built-in files and the kept seeds and findings.
corpus_files() # target
{
    case "$1" in
        StateDocumentFuzz) set -- resources/data/*.xml tests/data/*.xml tests/fuzz/seeds/state/* ;;
        StageModeDocumentFuzz) set -- resources/data/StageMode.json tests/fuzz/seeds/stagemode/* ;;
        OscDatagramFuzz) set -- tests/fuzz/seeds/osc/* ;;
        ImpulseResponseProbeFuzz) set -- resources/data/*.wav tests/data/wav-tools/*.wav tests/fuzz/seeds/ir/* ;;
    esac
    for f in "$@"; do [ -f "$f" ] && echo "$f"; done
    return 0
}

# libFuzzer adds what it finds to the first folder it is given: the check starts from a fresh copy
# of the committed corpus, so that nothing an earlier run kept changes what it runs.
fill() # folder, target
{
    rm -rf "$1"
    mkdir -p "$1"
    for f in $(corpus_files "$2"); do cp "$f" "$1/seed-$(basename "$f")"; done
}

mkdir -p build/fuzz/findings build/fuzz/logs
# Without address randomisation, containers ordered by address cover the same code from run to run.
fixed_addresses="setarch $(uname -m) -R"
$fixed_addresses true 2>/dev/null || fixed_addresses=""
run_target() # target
{
    t=$1
    # The IR probe reads whole files; larger inputs let it reach the sample checks.
    max_len=65536
    [ "$t" = ImpulseResponseProbeFuzz ] && max_len=131072
    if [ "$mode" = check ]; then
        # Inputs mutated after the corpus: about half a minute of one core for each target (the
        # stage-mode reader is slow on the large documents its corpus grows). FUZZ_RUNS overrides.
        case "$t" in
            StateDocumentFuzz) runs=150000 ;;
            StageModeDocumentFuzz) runs=2500 ;;
            OscDatagramFuzz) runs=500000 ;;
            ImpulseResponseProbeFuzz) runs=300000 ;;
        esac
        runs="${FUZZ_RUNS:-$runs}"
        fill "build/fuzz/check/$t" "$t"
        # Comparison tracing, length control, input reduction and the corpus reload (on a wall-clock
        # timer) each fed back into the mutations through something that did not repeat from run to
        # run; without them two runs of one tree draw the same inputs and keep the same corpus.
        set -- $fixed_addresses "build/fuzz/tests/fuzz/$t" -seed=1 -runs="$runs" \
            -use_cmp=0 -len_control=0 -reduce_inputs=0 -reload=0 "build/fuzz/check/$t"
    else
        mkdir -p "build/fuzz/corpus/$t" "build/fuzz/explore-seeds/$t"
        fill "build/fuzz/explore-seeds/$t" "$t"
        set -- "build/fuzz/tests/fuzz/$t" -max_total_time="$seconds" "build/fuzz/corpus/$t" "build/fuzz/explore-seeds/$t"
    fi
    log="build/fuzz/logs/$t.log"
    if ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 "$@" \
        -timeout=20 -max_len="$max_len" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$t-" >"$log" 2>&1; then
        echo "$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no finding"
    else
        echo "$t: FAILED (see $log)"
        tail -n 40 "$log"
        return 1
    fi
}

# The targets run side by side; each one's inputs do not depend on how the others are scheduled.
failed=0
pids=""
for t in $targets; do
    run_target "$t" >"build/fuzz/logs/$t.summary" 2>&1 &
    pids="$pids $!"
done
for p in $pids; do wait "$p" || failed=1; done
for t in $targets; do cat "build/fuzz/logs/$t.summary"; done
exit "$failed"
