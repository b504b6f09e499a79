#!/bin/sh
# Builds the libFuzzer targets with clang in build/fuzz and runs each for the given number of
# seconds (default 30) on its corpus: the seeds from the built-in files and tests/fuzz/seeds, plus
# whatever earlier runs kept in build/fuzz/corpus. Fails when a target finds a crash, or an input
# that runs over 20 s; the input that caused it is left in build/fuzz/findings.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-30}"
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="$PWD"

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVEN_BUILD_FUZZERS=ON -DTOLVEN_BUILD_PLUGIN=OFF -DTOLVEN_BUILD_TESTS=OFF -DTOLVEN_BUILD_BENCH=OFF >/dev/null
targets="StateDocumentFuzz StageModeDocumentFuzz OscDatagramFuzz ImpulseResponseProbeFuzz"
cmake --build build/fuzz --parallel "$jobs" --target $targets

seed() # target, files...
{
    dir="build/fuzz/corpus/$1"
    shift
    mkdir -p "$dir"
    for f in "$@"; do [ -f "$f" ] && cp "$f" "$dir/seed-$(basename "$f")"; done
}
seed StateDocumentFuzz resources/data/*.xml tests/data/*.xml tests/fuzz/seeds/state/*
seed StageModeDocumentFuzz resources/data/StageMode.json
seed OscDatagramFuzz tests/fuzz/seeds/osc/*
seed ImpulseResponseProbeFuzz resources/data/*.wav tests/fuzz/seeds/ir/*

mkdir -p build/fuzz/findings build/fuzz/logs
failed=0
for t in $targets; do
    # The IR probe reads whole files; larger inputs let it reach the sample checks.
    max_len=65536
    [ "$t" = ImpulseResponseProbeFuzz ] && max_len=131072
    if ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 "build/fuzz/tests/fuzz/$t" \
        -max_total_time="$seconds" -timeout=20 -max_len="$max_len" -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$t-" "build/fuzz/corpus/$t" >"build/fuzz/logs/$t.log" 2>&1; then
        echo "$t: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/logs/$t.log" | grep -o '[0-9]*$') runs, no finding"
    else
        echo "$t: FAILED (see build/fuzz/logs/$t.log)"
        tail -n 40 "build/fuzz/logs/$t.log"
        failed=1
    fi
done
exit "$failed"
