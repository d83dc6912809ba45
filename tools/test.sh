#!/usr/bin/env bash
# The project's test command: installs what the build needs, configures, builds
# (tests and benchmarks), checks formatting and the picture of the areas, runs every test.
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
# The sanitizer builds and their suppressions were tried with GCC; they keep it.
[ "$build" = build ] || export CC="${CC:-gcc}" CXX="${CXX:-g++}"
source tools/compiler.sh

bash tools/install-deps.sh
bash tools/check-format.sh --all

jobs=$(nproc)
# The configure step also writes the target graph, against which the committed picture of
# the areas is checked (the same for every build type).
bash tools/area-graph.sh --options "$build"
cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON "${extra[@]}" --graphviz="$build/area-graph/targets.dot"
bash tools/area-graph.sh --check "$build"
cmake --build "$build" -j "$jobs"

# The sanitizers read their suppressions here: allocations and event-queue ordering inside
# Qt, which is not built with them. Exported so that listing a test binary sees them too.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="suppressions=$root/tools/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

# Every test has a time-out (cmake/Areas.cmake), so that a hang fails that test by name: the
# listing is read for entries without one, and an empty listing is a failure too.
untimed=$(ctest --test-dir "$build" --show-only=json-v1 | awk '
    /^  "tests" :/ { tests = 1 }
    !tests { next }
    /^    \{/ { ++count; name = ""; timed = 0 }
    /^      "name" : / { name = $3; gsub(/[",]/, "", name) }
    /^          "name" : "TIMEOUT",/ { timed = 1 }
    /^    \}/ && !timed { print name }
    END { if (!count) print "(none listed)" }')
if [ -n "$untimed" ]; then
    echo "Tests without a time-out:" $untimed | cut -c1-400 >&2
    exit 1
fi

# A test that needs a peer tool or a GL context fails, not skips, when it lacks one here.
export QOV_REQUIRE_TEST_NEEDS=1

# Tests that need a display run under a virtual X server; the rest run directly. Each run
# goes on whatever the other gave, so one failure hides no other; both counts close.
cd "$build"
mkdir -p Testing
status=0
ctest -j "$jobs" --output-on-failure -LE gl | tee Testing/plain.log || status=1
: >Testing/gl.log
# Where a virtual display and GL are installed (as the commands install them), no test
# labelled gl means they were lost (a target dropped, a listing that failed): a failure.
display_present() {
    command -v xvfb-run >/dev/null && compgen -G '/usr/lib/*/libGL.so.1' >/dev/null &&
        compgen -G '/usr/lib/*/dri/swrast_dri.so' >/dev/null
}
gl_count=$(ctest -N -L gl 2>&1 | sed -n 's/^Total Tests: //p' || true)
if [ "${gl_count:-0}" -gt 0 ]; then
    bash "$root/tools/gl-tests.sh" "$jobs" 2>&1 | tee Testing/gl.log || status=1
elif display_present; then
    echo "No test labelled gl is registered, though xvfb-run and GL are installed" | tee Testing/gl.log
    status=1
fi
counts() {
    grep -E '^[0-9]+% tests passed' "$1" | sed '2,$s/^/ those run again: /' | paste -sd ';' |
        grep . || echo "none run"
}
# The failures' own lines come last but for the counts, where a shortened log still shows them.
if [ "$status" -ne 0 ]; then
    echo "Failures:"
    grep -h -A6 -E '(: Failure$|^\[  FAILED  \] [^ ]+\.[^ ]+ \(|\*\*\*(Failed|Timeout|Exception)|^No test labelled gl)' \
        Testing/plain.log Testing/gl.log | grep -v -E '^(--|\[ *[0-9]+/)' | cut -c1-240 | head -60 || true
fi
echo "Tests without a display: $(counts Testing/plain.log)"
echo "Tests with a display: $(counts Testing/gl.log)"
exit "$status"
