#!/usr/bin/env bash
# Runs every fuzzer (the wire decoders and the network readers) for the given number of
# seconds, or until the given number of runs, a few at a time, from seeds of valid messages
# and of the loopback peer's traffic.
#   tools/fuzz/run.sh <fuzz build dir> [seconds per fuzzer] [parallel] [runs per fuzzer]
set -euo pipefail
build="${1:?fuzz build directory}"
seconds="${2:-180}"
parallel="${3:-4}"
runs="${4:--1}"
bin="$build/fuzz"
corpus="$build/fuzz-corpus"
"$bin/fuzz_wire_seeds" "$corpus"
"$bin/fuzz_net_seeds" "$corpus"
for fuzzer in "$bin"/fuzz_wire_* "$bin"/fuzz_net_*; do
    name="${fuzzer##*/fuzz_}"
    [[ "$name" == *_seeds ]] && continue
    echo "$name"
done | xargs -P "$parallel" -I{} sh -c \
    "name={}; corpusName=\${name#*_}; \
     case \"\$name\" in net_*) length=65536 ;; *) length=4096 ;; esac; \
     '$bin/fuzz_{}' -max_total_time=$seconds -runs=$runs -max_len=\$length -rss_limit_mb=2048 \
     -artifact_prefix='$build/fuzz-crash-{}-' '$corpus/'\$corpusName > '$build/fuzz-{}.log' 2>&1; \
     echo \"{}: exit \$? \$(grep -E '^Done|stat::number_of_executed_units' '$build/fuzz-{}.log' | tail -1)\""
