# The sanitizers' environment of some fuzzers; sourced by run.sh and keep-corpus.sh. The
# test build gives the corpora's replays the same (tools/fuzz/AppTargets.cmake).

# Sets the environment of the fuzzer named as its program without "fuzz_".
fuzzEnvironment() {
    # Leaks that Qt makes are suppressed as in the test command.
    export LSAN_OPTIONS="suppressions=$source/tools/lsan.supp"
    case "$1" in
    app_worklist)
        # DCMTK reserves an element's declared length (up to 4 GB) before its bytes arrive;
        # such a reservation fails as on a device short of memory, which DCMTK reports.
        export ASAN_OPTIONS="allocator_may_return_null=1:max_allocation_size_mb=256"
        ;;
    app_stored_record | app_cloud_reply)
        # Qt's JSON parser leaks the earlier value of a key that a document repeats, deep in
        # Qt where no suppression can name it (see lsan.supp).
        export ASAN_OPTIONS="detect_leaks=0"
        ;;
    esac
}
