#!/usr/bin/env bash
# Runs every fuzzer (the wire decoders, the network readers and the application's readers of
# outside input) for the given number of seconds, or until the given number of runs, a few at
# a time, from seeds of valid messages, of the loopback peer's traffic and of the project's
# encoders and fixtures. The application's fuzzers also start from their kept corpora
# (tools/fuzz/corpus/<name>); new inputs go to the build's corpus, which keep-corpus.sh
# merges back. A target's name as a fifth argument runs that target alone.
#   tools/fuzz/run.sh <fuzz build dir> [seconds per fuzzer] [parallel] [runs per fuzzer] [target]
set -euo pipefail
build="${1:?fuzz build directory}"
seconds="${2:-180}"
parallel="${3:-4}"
runs="${4:--1}"
only="${5:-}"
source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export build seconds runs source
"$build/fuzz/fuzz_wire_seeds" "$build/fuzz-corpus"
"$build/fuzz/fuzz_net_seeds" "$build/fuzz-corpus"
"$build/fuzz/fuzz_app_seeds" "$build/fuzz-corpus" "$source"

# One fuzzer, named as its program without "fuzz_"; prints its exit status and its count.
run_one() {
    local name="$1" corpusName="${1#*_}" length=4096
    local options=(-max_total_time="$seconds" -runs="$runs" -rss_limit_mb=2048)
    local corpora=("$build/fuzz-corpus/$corpusName")
    case "$name" in
    net_*) length=65536 ;;
    app_*)
        length=8192
        [[ -d "$source/tools/fuzz/corpus/$corpusName" ]] &&
            corpora+=("$source/tools/fuzz/corpus/$corpusName")
        ;;
    esac
    options+=(-max_len="$length" -artifact_prefix="$build/fuzz-crash-$name-")
    mkdir -p "$build/fuzz-corpus/$corpusName"
    # shellcheck source=tools/fuzz/options.sh
    source "$source/tools/fuzz/options.sh"
    fuzzEnvironment "$name"
    "$build/fuzz/fuzz_$name" "${options[@]}" "${corpora[@]}" \
        > "$build/fuzz-$name.log" 2>&1 && status=0 || status=$?
    echo "$name: exit $status $(grep -E '^Done|stat::number_of_executed_units' \
        "$build/fuzz-$name.log" | tail -1)"
}
export -f run_one

for fuzzer in "$build"/fuzz/fuzz_wire_* "$build"/fuzz/fuzz_net_* "$build"/fuzz/fuzz_app_*; do
    name="${fuzzer##*/fuzz_}"
    [[ "$name" == *_seeds ]] && continue
    [[ -n "$only" && "$name" != "$only" ]] && continue
    echo "$name"
done | xargs -P "$parallel" -I{} bash -c 'run_one {}'
