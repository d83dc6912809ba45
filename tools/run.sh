#!/usr/bin/env bash
# The project's main job: the demo host following a simulated scanner. Starts the loopback
# scanner peer, loads the plugin in the demo host under Xvfb, follows the peer and writes
# the rendered frames as PNG files into demo-frames/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install-deps.sh

build=build
# The same configuration as the test command's, so that neither rebuilds what the other built.
cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON > /dev/null
cmake --build "$build" -j4 --target qov_vantel qov_demo qov_scanner_peer_tool qov_phantom_tool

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
# The peer images the demo bundle through the simulated scanner, with the phantom cine as
# its test vector; without the cine it streams its own generated frames.
peer_args=()
if "$build/tools/phantom/qov-phantom" --out "$work/phantom" > "$work/phantom.log" 2>&1; then
    cat "$work/phantom.log"
    peer_args=(--bundle tools/phantom/bundle --data "$work/scanner"
               --test-vector "$work/phantom/testvector.zip")
else
    echo "no phantom cine, the peer streams its demo frames:"; cat "$work/phantom.log"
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
echo "scanner peer listening on 127.0.0.1 port $port"

rm -rf demo-frames
status=0
QT_QPA_PLATFORM=xcb timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tools/demo/qov-demo" --host 127.0.0.1 --port "$port" --identity "$work/identity" \
    --out demo-frames --frames 10 --save 5 --timeout 30 || status=$?
echo "--- scanner peer"
tail -n 20 "$work/peer.log"
exit "$status"
