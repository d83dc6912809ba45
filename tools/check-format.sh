#!/usr/bin/env bash
# Checks the formatting of C++ files with the tree's .clang-format.
#   tools/check-format.sh           files changed against origin/main (or HEAD)
#   tools/check-format.sh --all     every tracked C++ file
#   tools/check-format.sh --fix     reformat the changed files in place
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
fmt=$(command -v clang-format-14 || command -v clang-format)
pattern='\.(h|hpp|cpp|cc)$'
mode="${1:-changed}"

if [[ "$mode" == "--all" ]]; then
    mapfile -t files < <(git ls-files | grep -E "$pattern" || true)
else
    base=$(git rev-parse -q --verify origin/main || git rev-parse -q --verify HEAD || true)
    mapfile -t files < <({ [[ -n "$base" ]] && git diff --name-only --diff-filter=d "$base"; git ls-files --others --exclude-standard; } | grep -E "$pattern" | sort -u || true)
fi
[[ ${#files[@]} -eq 0 ]] && exit 0

if [[ "$mode" == "--fix" ]]; then
    "$fmt" -i "${files[@]}"
    exit 0
fi
if ! "$fmt" --dry-run -Werror "${files[@]}" 2>/tmp/qov-format.log; then
    grep -E '^[^ ].*: (error|warning):' /tmp/qov-format.log | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
    echo "Run tools/check-format.sh --fix"
    exit 1
fi
