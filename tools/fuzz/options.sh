# The sanitizers' environment of some fuzzers; sourced by run.sh and keep-corpus.sh. The
# test build gives the corpora's replays the same (tools/fuzz/AppTargets.cmake).

# Sets the environment of the fuzzer named as its program without "fuzz_".
fuzzEnvironment() {
    # Leaks that Qt makes are suppressed as in the test command.
    export LSAN_OPTIONS="suppressions=$source/tools/lsan.supp"
}
