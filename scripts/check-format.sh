#!/usr/bin/env bash
# The C++ sources follow .clang-format (include order too). Without an argument every
# tracked source is checked (a few seconds); with a revision, only the sources changed
# since it, e.g. scripts/check-format.sh origin/main before a push.
# Prints each file that differs and fails when there is one; clang-format -i mends them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    mapfile -t files < <(git diff --name-only --diff-filter=d "$1" -- '*.cpp' '*.h')
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
bad=$(printf '%s\0' "${files[@]}" | xargs -0 -n 100 clang-format --dry-run 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: warning' | cut -d: -f1 | sort -u || true)
if [ -n "$bad" ]; then
    echo "Not formatted as .clang-format says (clang-format -i FILE mends it):" >&2
    echo "$bad" >&2
    exit 1
fi
