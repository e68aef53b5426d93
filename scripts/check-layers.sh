#!/usr/bin/env bash
# Dependencies point down only. Fails when a file of src/ includes a header of a
# higher layer, when a folder of src/ is missing from the order, or when the
# libraries CMake links form a cycle.
# Usage: scripts/check-layers.sh [build dir to take CMake's target graph from]
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer order, from the bottom. Folders of one layer may include each other.
LAYERS="platform/runtime platform/os platform/xml platform/http platform/upnp common core/Database/Records core/Analysis core/Database/Sql core/Database/Config core/Database/Connection core/Database/Helper core/Database/Main core/Devices core/Transcoder core/Library mediaserver server desktop"

# The layer index of a folder below src/: that of the longest listed folder it lies in.
layer_of() {
    local folder=$1 index=0 best=-1 best_length=0 layer
    for layer in $LAYERS; do
        if [[ $folder == "$layer" || $folder == "$layer"/* ]] && ((${#layer} > best_length)); then
            best=$index
            best_length=${#layer}
        fi
        index=$((index + 1))
    done
    echo "$best"
}

declare -A index_of
failures=0
while IFS= read -r folder; do
    index_of[$folder]=$(layer_of "$folder")
    if ((index_of[$folder] < 0)); then
        echo "src/$folder: not in the layer order of scripts/check-layers.sh"
        failures=$((failures + 1))
    fi
done < <(cd src && find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -printf '%h\n' | sed 's|^\./||' | sort -u)

while IFS=: read -r file line header; do
    from=${file#src/}
    from=${from%/*}
    to=${header%/*}
    [[ -e src/$header ]] || continue  # a system or third-party header
    [[ -n ${index_of[$to]+x} ]] || index_of[$to]=$(layer_of "$to")
    if ((index_of[$to] > index_of[$from])); then
        echo "$file:$line: includes $header of a higher layer ($to above $from)"
        failures=$((failures + 1))
    fi
done < <(grep -rnoE --include='*.h' --include='*.cpp' --include='*.c' '^#include "[^"]+"' src |
    sed -E 's/^([^:]+):([0-9]+):#include "([^"]+)"$/\1:\2:\3/')

# CMake's own graph of the project's libraries must have no cycle.
build=${1:-}
graph_dir=$(mktemp -d)
trap 'rm -rf "$graph_dir"' EXIT
if [[ -z $build ]]; then
    build=$graph_dir/build
    cmake -S . -B "$build" -G Ninja -DTSM_BUILD_TESTS=OFF >/dev/null
fi
cmake "$build" --graphviz="$graph_dir/targets.dot" >/dev/null
# Edges carry the two target names in a trailing comment: "node1" -> "node2"  // a -> b
edges=$(grep -E '^ *"node[0-9]+" -> "node[0-9]+"' "$graph_dir/targets.dot" |
    sed -nE 's|.*// *(tsm_[A-Za-z0-9_]+) -> (tsm_[A-Za-z0-9_]+).*|\1 \2|p' | sort -u)
if [[ -z $edges ]]; then
    echo "no library edges found in CMake's target graph"
    failures=$((failures + 1))
elif ! echo "$edges" | tsort >/dev/null 2>"$graph_dir/tsort.err"; then
    echo "the project's libraries link in a cycle:"
    cat "$graph_dir/tsort.err"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "check-layers: $failures problem(s)"
    exit 1
fi
echo "check-layers: every include and library link points down"
