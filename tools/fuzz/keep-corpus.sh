#!/usr/bin/env bash
# Merges what the application's fuzzers found in the build's corpus into their kept corpora
# (tools/fuzz/corpus/<name>), keeping only inputs that add coverage, so that the kept corpora
# stay small, and the seeds, whole inputs that coverage alone may drop for smaller ones; the
# test build replays them (label fuzzcorpus). Names the targets to merge, or
# merges every application target.
#   tools/fuzz/keep-corpus.sh <fuzz build dir> [target name without "app_"]...
set -euo pipefail
build="$(cd "${1:?fuzz build directory}" && pwd)"
shift
source="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
kept="$source/tools/fuzz/corpus"
# shellcheck source=tools/fuzz/options.sh
. "$source/tools/fuzz/options.sh"
names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
    for fuzzer in "$build"/fuzz/fuzz_app_*; do
        name="${fuzzer##*/fuzz_app_}"
        [[ "$name" == seeds ]] || names+=("$name")
    done
fi
for name in "${names[@]}"; do
    merged="$(mktemp -d)"
    inputs=("$build/fuzz-corpus/$name")
    [[ -d "$kept/$name" ]] && inputs+=("$kept/$name")
    (
        fuzzEnvironment "app_$name"
        "$build/fuzz/fuzz_app_$name" -merge=1 -max_len=8192 -rss_limit_mb=2048 "$merged" \
            "${inputs[@]}" > "$build/fuzz-merge-$name.log" 2>&1
    )
    # The seeds are the build corpus's files not named by their digest.
    for file in "$build/fuzz-corpus/$name"/*; do
        [[ -f "$file" && ! "${file##*/}" =~ ^[0-9a-f]{40}$ ]] && cp "$file" "$merged/"
    done
    rm -rf "$kept/$name"
    mkdir -p "$kept"
    mv "$merged" "$kept/$name"
    chmod 755 "$kept/$name"
    echo "$name: $(ls "$kept/$name" | wc -l) inputs, $(du -sk "$kept/$name" | cut -f1) KiB"
done
