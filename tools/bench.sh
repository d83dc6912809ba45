#!/usr/bin/env bash
# Builds in Release and runs every benchmark (or those whose name matches $1).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/compiler.sh
bash tools/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOV_BUILD_TESTS=OFF
cmake --build build-release -j "$(nproc)"
for b in build-release/bench/bench_*; do
    [[ -n "${1:-}" && "$b" != *"$1"* ]] && continue
    echo "== $(basename "$b")"
    "$b" --benchmark_min_time=0.2
done
