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
# The run command may have configured build/ without them.
extra=(-DQOV_BUILD_TESTS=ON -DQOV_BUILD_BENCH=ON)
case "${1:-}" in
    --sanitize)
        build=build-asan
        extra=(-DQOV_BUILD_TESTS=ON -DQOV_SANITIZE=ON -DQOV_BUILD_BENCH=OFF)
        export QOV_GL_KEEP_DRIVER=1
        ;;
    --tsan) build=build-tsan; extra=(-DQOV_BUILD_TESTS=ON -DQOV_SANITIZE=thread -DQOV_BUILD_BENCH=OFF) ;;
esac

bash tools/install-deps.sh
bash tools/check-format.sh --all

jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON "${extra[@]}"
cmake --build "$build" -j "$jobs"

# The sanitizers read their suppressions here: allocations and event-queue ordering inside
# Qt, which is not built with them. Exported so that listing a test binary sees them too.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

# Tests that need a display run under a virtual X server; the rest run directly.
cd "$build"
ctest -j "$jobs" --output-on-failure -LE gl
if ctest -N -L gl | grep -q 'Total Tests: [1-9]'; then
    bash "$root/tools/gl-tests.sh" "$jobs"
fi
