#!/usr/bin/env bash
# Runs each benchmark of one Google Benchmark executable briefly: the smallest size of every
# family over at least two iterations, so that a benchmark that errors ("frames were lost"),
# crashes or goes wrong from its second pass on fails the test command instead of going
# unnoticed until someone measures.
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
filter_of() { echo "^($(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<< "$1" | paste -sd'|'))\$"; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# Runs the given entries with the given --benchmark_min_time; fails on an error reported.
run() {
    "$exe" --benchmark_filter="$(filter_of "$1")" --benchmark_min_time="$2" \
        --benchmark_format=json < /dev/null > "$out"
    if grep -q '"error_occurred": true' "$out"; then
        echo "benchmarks that reported an error:" >&2
        grep -E '"name"|"error_message"' "$out" | grep -B1 '"error_message"' >&2
        exit 1
    fi
}
# Per run: its name, iterations and the seconds of one iteration as the library measures
# them to choose the iterations: real time where the name says so, else CPU time, or a
# fifth of the real time where that is more, since the library also stops once the real
# time reaches five times the minimum.
runs() {
    awk -F': ' '
        function value(text) { gsub(/[",]/, "", text); return text }
        /^      "name": / { name = value($2) }
        /^      "iterations": / { iterations = value($2) }
        /^      "real_time": / { real = value($2) }
        /^      "cpu_time": / { cpu = value($2) }
        /^      "time_unit": / {
            unit = value($2); scale = unit == "s" ? 1 : unit == "ms" ? 1e-3 : unit == "us" ? 1e-6 : 1e-9
            seconds = name ~ /\/(real|manual)_time$/ ? real : cpu > real / 5 ? cpu : real / 5
            seconds *= scale
            printf "%s %s %.9f\n", name, iterations, seconds
        }' "$out"
}

# All at once with a minimum time of 10 ms: the library runs one iteration of each entry,
# and more of those that fell short of the minimum. The first iteration in a new process,
# slower than the rest, usually stays under it. Where one iteration reached it, its time
# tells how long two take.
floor=0.01
run "$pick" "$floor"
[[ $(grep -c '"run_name"' "$out" || true) -gt 0 ]] || { echo "no benchmark ran" >&2; exit 1; }
first=$(runs)
families=$(grep -c . <<< "$first")
while read -r name iterations _; do
    [[ "$iterations" -ge 2 || ( "$name" != */iterations:1/* && "$name" != */iterations:1 ) ]] ||
        { echo "$name fixes one iteration: nothing runs it twice" >&2; exit 1; }
done <<< "$first"

# Then the entries at one iteration again, with a minimum time of one and a half of the
# slowest one's iteration. Entries whose iterations took within five times of each other
# share one process, where the fastest still reaches the minimum in its second try; a
# process per entry would repeat the executable's start-up and the entry's set-up for
# nothing.
groups=$(awk -v f="$floor" '$2 < 2 { print ($3 > f / 1.5 ? $3 : f / 1.5), $1 }' <<< "$first" |
    sort -g | awk '
    { if (!n || $1 > 5 * lead) { lead = $1; ++n } slowest[n] = $1; names[n] = names[n] " " $2 }
    END { for (i = 1; i <= n; ++i) printf "%.9f%s\n", slowest[i] * 1.5, names[i] }')
again=""
while read -r minimum members; do
    [[ -n "$minimum" ]] || continue
    run "$(tr ' ' '\n' <<< "$members")" "$minimum"
    results=$(runs)
    for name in $members; do
        read -r iterations seconds < <(awk -v n="$name" '$1 == n { print $2, $3 }' \
            <<< "$results") || { iterations=0; seconds=$minimum; }
        [[ "$iterations" -ge 2 ]] || again+="$name $minimum $seconds"$'\n'
    done
done <<< "$groups"

# Where one iteration reached the minimum (slower in a new process, or on a loaded machine),
# the minimum grows past it and the entry runs again, alone.
while read -r name minimum seconds; do
    [[ -n "$name" ]] || continue
    iterations=0
    for attempt in 1 2 3 4; do
        minimum=$(awk -v m="$minimum" -v s="$seconds" \
            'BEGIN { printf "%.9f", (4 * m > 3 * s ? 4 * m : 3 * s) }')
        run "$name" "$minimum"
        iterations=0
        read -r _ iterations seconds < <(runs) || true
        [[ "$iterations" -ge 2 ]] && break
    done
    [[ "$iterations" -ge 2 ]] || { echo "$name ran only $iterations iteration" >&2; exit 1; }
done <<< "$again"
echo "$families benchmark families passed, each over at least two iterations"
