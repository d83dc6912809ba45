#!/usr/bin/env bash
# Runs each benchmark of one Google Benchmark executable once: the smallest size of every
# family, one iteration, so that a benchmark that errors ("frames were lost") or crashes
# fails the test command instead of going unnoticed until someone measures.
#   tools/bench-smoke.sh <benchmark executable>
set -euo pipefail
exe="$1"
names=$("$exe" --benchmark_list_tests=true)
[[ -n "$names" ]] || { echo "$exe lists no benchmark" >&2; exit 1; }

# Per family (the name before the first "/"), the entry whose numbers add up least.
pick=$(awk -F/ '{
        family = $1; size = 0; rest = substr($0, length($1) + 1)
        while (match(rest, /[0-9]+/)) { size += substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH) }
        if (!(family in best) || size < least[family]) { best[family] = $0; least[family] = size }
        if (!(family in seen)) { seen[family] = 1; order[++n] = family }
    } END { for (i = 1; i <= n; ++i) print best[order[i]] }' <<< "$names")
filter="^($(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<< "$pick" | paste -sd'|'))\$"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$exe" --benchmark_filter="$filter" --benchmark_min_time=0 --benchmark_format=json > "$out"
ran=$(grep -c '"run_name"' "$out" || true)
if grep -q '"error_occurred": true' "$out"; then
    echo "benchmarks that reported an error:" >&2
    grep -E '"name"|"error_message"' "$out" | grep -B1 '"error_message"' >&2
    exit 1
fi
[[ "$ran" -gt 0 ]] || { echo "no benchmark ran" >&2; exit 1; }
echo "$ran benchmark runs of $(wc -l <<< "$pick") families passed once each"
