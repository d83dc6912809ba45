#!/usr/bin/env bash
# Random interleavings of what users and scanners do along the application road, each judged
# by the road's rules (docs/road-rules.md; tools/approot/tests/Interleave*). Builds the road's interleaving program,
# then runs the asked number of sequences of each family, one process per sequence, in
# parallel under one virtual display, as root in a network of each process's own, and prints
# a summary: how many ran, and each failure with its family and seed. A failure's account is
# kept in build/interleave/<family>-<seed>.log; one sequence replays alone with
#   build/tools/approot/test_approot_interleave --interleave=<family>:<seed>
# (under xvfb-run, as root).
#   tools/interleave.sh [scanning|exam|both] [sequences per family] [first seed]
# The first seed defaults to one taken from the clock, and is printed. QOV_INTERLEAVE_JOBS
# sets the parallel processes (half the CPUs by default); QOV_INTERLEAVE_BUILD=0 runs the
# program already built, without configuring or building.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/compiler.sh

family="${1:-both}"
count="${2:-100}"
seed="${3:-$(( $(date +%s) % 100000 * 10000 ))}"
case "$family" in
    scanning|exam) families=("$family") ;;
    both) families=(scanning exam) ;;
    *) echo "usage: $0 [scanning|exam|both] [sequences per family] [first seed]" >&2; exit 2 ;;
esac
if ! [[ "$count" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || (( count < 1 || seed + count > 4294967295 )); then
    echo "the count of sequences and the first seed are whole numbers; seeds stay under 2^32" >&2
    exit 2
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "the interleaving road needs root: each sequence takes a network of its own" >&2
    exit 2
fi

build=build
program="$build/tools/approot/test_approot_interleave"
if [[ "${QOV_INTERLEAVE_BUILD:-1}" != 0 ]]; then
    mkdir -p "$build"
    bash tools/install-deps.sh "$build"
    # The test command's configuration, so that neither rebuilds what the other built.
    if ! cmake -S . -B "$build" -G Ninja -DQOV_WERROR=ON -DQOV_BUILD_TESTS=ON -DQOV_BUILD_BENCH=ON \
            > "$build/interleave-configure.log" 2>&1; then
        echo "configure failed; the end of $build/interleave-configure.log:"
        tail -n 30 "$build/interleave-configure.log"; exit 1
    fi
    if ! cmake --build "$build" -j "$(nproc)" --target test_approot_interleave \
            > "$build/interleave-build.log" 2>&1; then
        echo "build failed; the end of $build/interleave-build.log:"
        tail -n 30 "$build/interleave-build.log"; exit 1
    fi
fi
[[ -x "$program" ]] || { echo "$program is not built" >&2; exit 1; }

jobs="${QOV_INTERLEAVE_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
logs="$build/interleave"
mkdir -p "$logs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
# A test that needs a peer tool or a GL context fails, not skips, when it lacks one.
export QOV_REQUIRE_TEST_NEEDS=1

echo "interleave: ${families[*]}, $count sequences each from seed $seed, $jobs in parallel"
for f in "${families[@]}"; do
    for (( i = 0; i < count; ++i )); do echo "$f $(( seed + i ))"; done
done > "$work/sequences"

# One sequence: its log is kept when it fails; its line says how it ended.
cat > "$work/one.sh" <<EOF
log="$logs/\$1-\$2.log"
status=0
timeout 600 "$program" --interleave="\$1:\$2" > "\$log" 2>&1 || status=\$?
if [[ \$status -eq 0 ]]; then
    rm -f "\$log"
    echo "ok \$1 \$2"
else
    echo "FAILED \$1 \$2 \$status"
fi
EOF

start=$SECONDS
xvfb-run -a -s "-screen 0 1280x1024x24" \
    xargs -P "$jobs" -L 1 bash "$work/one.sh" < "$work/sequences" \
    | tee "$work/results" | grep --line-buffered '^FAILED' || true

total=$(wc -l < "$work/sequences")
ran=$(grep -c . "$work/results" || true)
failed=$(grep -c '^FAILED' "$work/results" || true)
echo "interleave: $ran of $total sequences ran in $(( SECONDS - start )) s, $failed failed"
if [[ "$failed" -gt 0 ]]; then
    grep '^FAILED' "$work/results" | sort -k2,2 -k3,3n | while read -r _ f s status; do
        first=$(grep -m 1 -A 1 '^Faults:' "$logs/$f-$s.log" | tail -n 1 | sed 's/^ *- //' || true)
        echo "  $f seed $s (exit $status): ${first:-see $logs/$f-$s.log}"
    done
    echo "accounts in $logs/; replay one with $program --interleave=<family>:<seed>"
    exit 1
fi
[[ "$ran" -eq "$total" ]]
