#!/usr/bin/env bash
# One exam along the application road, over the headless composition root and loopback
# peers: the scanner over Bluetooth LE (fake stack), TLS and UDP (scanner peer), DCMTK's
# storescp and the cloud's HTTPS peers. Builds what it needs, runs the exam under Xvfb and
# writes what it made into exam-output/: the capture pictures and AVI cines, the DICOM files
# (exported, and as the DICOM server stored them), the items the cloud received and the
# report text. The export stage fails when a capture picture is all one colour (drawn without
# GL) instead of showing the scanner's pattern. Prints one line per stage with its time; the
# build's log is shown only when it fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/compiler.sh
start=$SECONDS
stage() { printf '[%4ds] %s\n' "$((SECONDS - start))" "$*"; }

build=build
mkdir -p "$build"
stage "install: the packages of tools/packages.txt and tools/packages-test.txt"
bash tools/install-deps.sh "$build"
stage "configure: $build/"
# The test command's configuration (the composition root is built with the tests), so that
# neither rebuilds what the other built; the run command may have configured build/ without.
if ! cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON -DQOV_BUILD_TESTS=ON -DQOV_BUILD_BENCH=ON \
        > "$build/exam-configure.log" 2>&1; then
    echo "failed; the end of $build/exam-configure.log:"; tail -n 30 "$build/exam-configure.log"; exit 1
fi
jobs=$(nproc)
stage "build: the exam command with $jobs jobs (log: $build/exam-build.log)"
if ! cmake --build "$build" -j "$jobs" --target qov_exam_tool > "$build/exam-build.log" 2>&1; then
    echo "failed; the end of $build/exam-build.log:"; tail -n 30 "$build/exam-build.log"; exit 1
fi
if ! command -v storescp > /dev/null; then
    echo "DCMTK's storescp is missing: bash tools/install-deps.sh installs it"; exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
rm -rf exam-output
stage "exam: the composition root over loopback peers, under Xvfb"
exam_start=$SECONDS
QT_QPA_PLATFORM=xcb timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tools/approot/qov-exam" "$work/app" exam-output
stage "done in $((SECONDS - exam_start)) s after the build: exam-output/ holds" \
    "$(find exam-output -type f | wc -l) files"
