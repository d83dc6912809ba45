#!/usr/bin/env bash
# Runs the tests labelled gl under a virtual X server, from a configured build folder.
# A client can fail to reach the virtual display now and then under parallel load; a test
# that failed for that reason alone gets one more run. Any other failure fails at once.
#   tools/gl-tests.sh [parallel jobs]
set -uo pipefail
jobs="${1:-$(nproc)}"
display_failure='could not connect to display|cannot open display|Xvfb failed to start'
server=(xvfb-run -a -s "-screen 0 1280x1024x24")
# Mesa unloads its GL driver at exit, and what the driver's globals held then looks leaked
# to LeakSanitizer. Set by the test command for sanitizer builds: keep the driver loaded.
if [[ -n "${QOV_GL_KEEP_DRIVER:-}" ]]; then
    driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1 || true)
    if [[ -n "$driver" ]]; then
        server+=(env "LD_PRELOAD=$driver"
                 "ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
    fi
fi
temporary=Testing/Temporary

rm -f "$temporary/LastTestsFailed.log"
"${server[@]}" ctest -j "$jobs" --output-on-failure -L gl
status=$?
[[ $status -eq 0 ]] && exit 0
if [[ ! -s "$temporary/LastTestsFailed.log" ]]; then
    echo "gl tests: the run failed before any test failed (exit $status)" >&2
    exit "$status"
fi

# The output of one test, from the log of the last run.
output_of() {
    awk -v name="$1" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { take = 1; next }
        take && /^<end of output>$/ { exit }
        take { print }' "$temporary/LastTest.log"
}

retry=()
while IFS=: read -r _ name; do
    if output_of "$name" | grep -Eq "$display_failure"; then
        retry+=("$name")
    else
        echo "gl tests: $name failed for another reason than the display; no retry" >&2
        exit 1
    fi
done < "$temporary/LastTestsFailed.log"

pattern="^($(printf '%s\n' "${retry[@]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd'|'))\$"
echo "gl tests: ${#retry[@]} could not reach the display; running them again" >&2
"${server[@]}" ctest -j "$jobs" --output-on-failure -L gl -R "$pattern"
