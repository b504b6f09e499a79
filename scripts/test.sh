#!/bin/sh
# Installs what is missing, builds everything (application, VST3, LV2, tests, benchmarks, tools) and
# runs every test: the whole suite, then again under AddressSanitizer, then the threading tests
# (the plug-ins' lifecycles among them) under ThreadSanitizer, then each fuzz target on its
# committed corpus and a fixed seed.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
export CCACHE_BASEDIR="$PWD"
# Line tables are all a sanitizer's report or a backtrace needs; full debug information took a fifth
# of every compile.
lines="-O2 -g1 -DNDEBUG"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$lines"
cmake --build build/test --parallel "$jobs"
(cd build/test && ctest --output-on-failure --parallel "$jobs")

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$lines" -DTOLVEN_SANITIZE=address \
    -DTOLVEN_BUILD_PLUGIN=OFF -DTOLVEN_BUILD_BENCH=OFF
cmake --build build/asan --parallel "$jobs" --target tolven_tests tolven_ui_tests tolven_render
(cd build/asan && ASAN_OPTIONS="detect_leaks=0:suppressions=$PWD/../../tests/asan-suppressions.txt" ctest --output-on-failure --parallel "$jobs")

# The plug-ins are built with ThreadSanitizer here as well: the lifecycle tests make and free
# them in the project's own LV2 and VST3 hosts, among the threads a host gives them.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$lines" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$lines" -DTOLVEN_SANITIZE=thread \
    -DTOLVEN_BUILD_PLUGIN=ON -DTOLVEN_BUILD_BENCH=OFF
cmake --build build/tsan --parallel "$jobs" --target tolven_tests \
    TOLVEN_LV2 tolven_lv2_stress tolven_lv2_instantiation_hold TOLVEN_VST3 tolven_vst3_lifecycle
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --parallel "$jobs" -R 'Threading')

# The readers of outside input under libFuzzer: each corpus replayed, then fixed seeds (clang, own build dir).
./scripts/fuzz.sh
