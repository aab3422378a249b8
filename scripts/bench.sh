#!/usr/bin/env bash
# Builds the optimised configuration with the benchmarks (build/release, as scripts/run.sh does) and
# runs every benchmark. By default each runs only briefly, so that CI sees that all of them still
# build and run; pass Google Benchmark options to measure for real, e.g.
#   scripts/bench.sh --benchmark_min_time=1
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-release.sh harvo_benchmarks

options=("$@")
if [ ${#options[@]} -eq 0 ]; then
    options=(--benchmark_min_time=0.001)
fi

mapfile -t benches < <(find build/release/bench -type f -name 'harvo_bench_*' -perm -u+x | sort)
if [ ${#benches[@]} -eq 0 ]; then
    echo "bench: no benchmark programs were built" >&2
    exit 1
fi
for bench in "${benches[@]}"; do
    echo "== $bench"
    "$bench" "${options[@]}"
done
