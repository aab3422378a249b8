#!/usr/bin/env bash
# Builds Harvo (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/release -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DHARVO_BUILD_TESTS=OFF \
    -DHARVO_BUILD_BENCH=ON
cmake --build build/release -j "$jobs"

app=build/release/app/Harvo
if [ -x "$app" ]; then
    exec "$app"
fi
echo "Harvo's application shell is not built yet: the libraries, tools and benchmarks are in build/release."
