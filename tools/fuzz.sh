#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz/ and runs each for
# the given number of seconds (default 180) or runs, a few at a time; a target's name (as
# run.sh prints it, e.g. app_frame) runs that target alone.
#   tools/fuzz.sh [seconds per fuzzer] [parallel] [runs per fuzzer] [target]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQOV_SANITIZE=ON \
    -DQOV_BUILD_TESTS=OFF -DQOV_BUILD_BENCH=OFF
cmake --build build-fuzz --target fuzz_wire fuzz_net fuzz_app
bash tools/fuzz/run.sh build-fuzz "${1:-180}" "${2:-4}" "${3:--1}" "${4:-}"
