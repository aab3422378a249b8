#!/usr/bin/env bash
# Builds Harvo (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=${HARVO_JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DHARVO_BUILD_TESTS=OFF \
    -DHARVO_BUILD_BENCH=ON
cmake --build build/release -j "$jobs"

exec build/release/app/Harvo
