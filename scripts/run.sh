#!/bin/sh
# Installs what is missing, builds the application and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVEN_BUILD_TESTS=OFF -DTOLVEN_BUILD_BENCH=OFF
cmake --build build/release --target TOLVEN_Standalone
exec ./build/release/TOLVEN_artefacts/Release/Standalone/TOLVEN
