#!/usr/bin/env bash
# Runs every wire fuzzer for the given number of seconds, a few at a time, from seeds of
# valid messages. Usage: tools/fuzz/run.sh <fuzz build dir> [seconds per fuzzer] [parallel]
set -euo pipefail
build="${1:?fuzz build directory}"
seconds="${2:-180}"
parallel="${3:-4}"
bin="$build/fuzz"
corpus="$build/fuzz-corpus"
"$bin/fuzz_wire_seeds" "$corpus"
for fuzzer in "$bin"/fuzz_wire_*; do
    name="${fuzzer##*/fuzz_wire_}"
    [[ "$name" == seeds ]] && continue
    echo "$name"
done | xargs -P "$parallel" -I{} sh -c \
    "'$bin/fuzz_wire_{}' -max_total_time=$seconds -max_len=4096 -rss_limit_mb=2048 \
     -artifact_prefix='$build/fuzz-crash-{}-' '$corpus/{}' > '$build/fuzz-{}.log' 2>&1; \
     echo \"{}: exit \$? \$(grep -E '^Done|stat::number_of_executed_units' '$build/fuzz-{}.log' | tail -1)\""
