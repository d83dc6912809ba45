#!/usr/bin/env bash
# Runs clang-tidy on changed C++ sources (or the given files) with build/compile_commands.json.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source tools/compiler.sh
[[ -f build/compile_commands.json ]] || cmake -S . -B build -G Ninja >/dev/null
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
if [[ $# -gt 0 ]]; then
    files=("$@")
else
    base=$(git rev-parse -q --verify origin/main || git rev-parse -q --verify HEAD)
    mapfile -t files < <({ git diff --name-only --diff-filter=d "$base"; git ls-files --others --exclude-standard; } | grep -E '\.(cpp|cc)$' | sort -u || true)
fi
[[ ${#files[@]} -eq 0 ]] && exit 0
"$tidy" -p build --quiet "${files[@]}"
