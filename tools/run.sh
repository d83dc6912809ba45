#!/usr/bin/env bash
# The project's main job: the demo host following a simulated scanner. Starts the loopback
# scanner peer, loads the plugin in the demo host under Xvfb, follows the peer and writes
# the rendered frames as PNG files into demo-frames/. Prints one line per stage; the logs
# of the quiet stages are shown only when that stage fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/compiler.sh
start=$SECONDS
stage() { printf '[%4ds] %s\n' "$((SECONDS - start))" "$*"; }
# Runs a command with its output in a log; shows the log's end when the command fails.
quiet() {
    local log=$1
    shift
    if ! "$@" > "$log" 2>&1; then
        echo "failed; the end of $log:"
        tail -n 30 "$log"
        exit 1
    fi
}

build=build
stage "install: the packages of tools/packages.txt"
bash tools/install-deps.sh --run "$build"

stage "configure: $build/"
mkdir -p "$build"
# A new build folder is configured without tests and benchmarks, whose packages the run does
# not install; one that the test command configured keeps its tests. Both configurations
# compile the shared targets alike, so that neither rebuilds what the other built.
options=()
[ -f "$build/CMakeCache.txt" ] || options=(-DQOV_BUILD_TESTS=OFF -DQOV_BUILD_BENCH=OFF)
quiet "$build/run-configure.log" cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON "${options[@]}"
jobs=$(nproc)
stage "build: plugin, demo host, scanner peer and phantom with $jobs jobs (log: $build/run-build.log)"
quiet "$build/run-build.log" cmake --build "$build" -j "$jobs" \
    --target qov_vantel qov_demo qov_scanner_peer_tool qov_phantom_tool

work=$(mktemp -d)
peer_pid=
cleanup() {
    if [ -n "$peer_pid" ]; then kill "$peer_pid" 2> /dev/null || true; wait "$peer_pid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The peer writes the listener's key and certificate (and pins that certificate); the
# plugin then finds them in its identity directory. The key file's pass phrase is derived
# from the plugin's fixed identity name, as the plugin derives it.
mkdir -m 700 "$work/identity"
# Qt asks for a private runtime folder and warns without one.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# The peer images the demo bundle through the simulated scanner, with the phantom cine as
# its test vector; without the cine it streams its own generated frames.
peer_args=()
if "$build/tools/phantom/qov-phantom" --out "$work/phantom" > "$work/phantom.log" 2>&1; then
    stage "peer: phantom cine made; the simulated scanner images it"
    peer_args=(--bundle tools/phantom/bundle --data "$work/scanner"
               --test-vector "$work/phantom/testvector.zip")
else
    stage "peer: no phantom cine, the peer streams its demo frames:"; cat "$work/phantom.log"
fi
QOV_PEER_PASS_PHRASE=$(printf %s QuorvelListener1 | sha1sum | cut -d' ' -f1) \
    "$build/tools/peer/qov-scanner-peer" "$work/identity" "${peer_args[@]}" > "$work/peer.log" 2>&1 &
peer_pid=$!
port=
for _ in $(seq 1 200); do
    port=$(sed -n 's/^listening on .* port \([0-9]*\)$/\1/p' "$work/peer.log" 2> /dev/null || true)
    [ -n "$port" ] && break
    kill -0 "$peer_pid" 2> /dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "the scanner peer did not start:"; cat "$work/peer.log"; exit 1
fi
stage "peer: scanner peer listening on 127.0.0.1 port $port"

rm -rf demo-frames
status=0
stage "host: the demo host follows the peer under Xvfb"
QT_QPA_PLATFORM=xcb timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tools/demo/qov-demo" --host 127.0.0.1 --port "$port" --identity "$work/identity" \
    --out demo-frames --frames 10 --save 5 --timeout 30 || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- scanner peer"
    tail -n 20 "$work/peer.log"
    exit "$status"
fi
stage "done: frames in demo-frames/"
