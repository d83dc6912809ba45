#!/usr/bin/env bash
# The project's test command: installs what the build needs, configures, builds
# (tests and benchmarks), checks formatting and runs every test.
#   tools/test.sh              normal build in build/
#   tools/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
#   tools/test.sh --tsan       ThreadSanitizer build in build-tsan/
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build=build
extra=()
case "${1:-}" in
    --sanitize) build=build-asan; extra=(-DQOV_SANITIZE=ON -DQOV_BUILD_BENCH=OFF) ;;
    --tsan) build=build-tsan; extra=(-DQOV_SANITIZE=thread -DQOV_BUILD_BENCH=OFF) ;;
esac

bash tools/install-deps.sh
bash tools/check-format.sh --all

jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON "${extra[@]}"
cmake --build "$build" -j "$jobs"

# Tests that need a display run under a virtual X server; the rest run directly.
cd "$build"
ctest -j "$jobs" --output-on-failure -LE gl
if ctest -N -L gl | grep -q 'Total Tests: [1-9]'; then
    # A client can fail to reach the virtual display now and then under parallel load
    # ("could not connect to display"); such a test gets one more run.
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest -j "$jobs" --output-on-failure -L gl \
        --repeat until-pass:2
fi
