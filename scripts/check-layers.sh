#!/usr/bin/env bash
# Dependencies point down only. Fails when a file of src/ includes a header of a
# higher layer (by a plain, a relative or an angle-bracket include), when one of the
# desktop's panes includes another (layers.txt names them on its "# Panes" line), when a folder of
# src/ is missing from the order, or when the libraries CMake links form a cycle.
# The order is src/layers.txt, the one list CMake also reads.
# Usage: scripts/check-layers.sh [build dir to take CMake's target graph from]
#        scripts/check-layers.sh --self-test   (the include checks, tried on scratch copies of src/)
set -euo pipefail
cd "$(dirname "$0")/.."

# Checks the includes of the tree below $1/src against $1/src/layers.txt; prints each
# problem and fails when there was one. One awk pass: a fork per include would take
# minutes on a busy machine.
check_includes() {
    local root=$1
    (
        cd "$root/src"
        find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -printf 'F\t%P\n'
        grep -rnE --include='*.h' --include='*.cpp' --include='*.c' \
            '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^">]+[">]' . |
            sed -E 's|^\./||; s/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">].*$/I\t\1\t\2\t\3\t\4/'
    ) | awk -F'\t' -v layers_file="$root/src/layers.txt" '
        BEGIN {
            count = 0
            while ((getline line < layers_file) > 0) {
                if (line ~ /^# Panes[^:]*:/) {
                    n_panes = split(substr(line, index(line, ":") + 1), listed, " ")
                    for (p = 1; p <= n_panes; p++) if (listed[p] != "") pane[listed[p]] = 1
                } else if (line != "" && line !~ /^#/) layer[count++] = line
            }
        }
        # The layer index of a folder below src/: that of the longest listed folder it lies in.
        function layer_of(folder,    i, best, best_length) {
            best = -1; best_length = 0
            for (i = 0; i < count; i++)
                if ((folder == layer[i] || index(folder, layer[i] "/") == 1) && length(layer[i]) > best_length) {
                    best = i; best_length = length(layer[i])
                }
            return best
        }
        # A path with its "." and ".." segments taken out; "" when it climbs above src/.
        function normalized(path,    n, parts, kept, k, i, out) {
            n = split(path, parts, "/"); k = 0
            for (i = 1; i <= n; i++) {
                if (parts[i] == "" || parts[i] == ".") continue
                if (parts[i] == "..") { if (k == 0) return ""; k--; continue }
                kept[++k] = parts[i]
            }
            out = ""
            for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
            return out
        }
        function folder_of(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "" }
        $1 == "F" {
            exists[$2] = 1
            folder = folder_of($2)
            if (!(folder in index_of)) {
                index_of[folder] = layer_of(folder)
                if (index_of[folder] < 0) { print "src/" folder ": not in the layer order of src/layers.txt"; failures++ }
            }
            next
        }
        $1 == "I" { includes[++n_includes] = $0 }
        # Every include form: "x.h" from the including file s folder first, then "x.h"
        # and <x.h> from src/ (the include path), as the compiler looks them up.
        END {
            for (i = 1; i <= n_includes; i++) {
                split(includes[i], field, "\t")
                file = field[2]; from = folder_of(file); header = field[5]; target = ""
                if (field[4] == "\"") {
                    target = normalized((from == "" ? "" : from "/") header)
                    if (!(target in exists)) target = ""
                }
                if (target == "") {
                    target = normalized(header)
                    if (!(target in exists)) continue    # a system or third-party header
                }
                to = folder_of(target)
                if (to == "") continue                    # a file at the top of src/ belongs to no layer
                if (!(to in index_of)) index_of[to] = layer_of(to)
                if (index_of[to] > index_of[from]) {
                    print "src/" file ":" field[3] ": includes " header " of a higher layer (" to " above " from ")"
                    failures++
                } else if (index_of[to] != index_of[from] && (layer[index_of[to]] in pane) && (layer[index_of[from]] in pane)) {
                    print "src/" file ":" field[3] ": includes " header " of another pane (" to " beside " from ")"
                    failures++
                }
            }
            exit failures > 0
        }'
}

# Each kind of fault planted in a scratch copy of src/ must be found, and the copy as
# it is must pass: a check that stopped seeing one form would pass every tree.
self_test() {
    local problems=0
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    fresh_copy() {
        rm -rf "$scratch/src"
        cp -r src "$scratch/src"
    }
    expect() {
        local want=$1 what=$2 output status=0
        output=$(check_includes "$scratch") || status=$?
        if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]]; then
            echo "self-test: $what: expected the check to $want; it printed:"
            echo "${output:-(nothing)}"
            problems=$((problems + 1))
        else
            echo "self-test: $what: ${want}ed as expected"
        fi
    }
    local lower=src/platform/runtime/StringUtil.cpp
    fresh_copy
    expect pass "the tree as it is"
    fresh_copy
    echo '#include "mediaserver/DBMediaServer.h"' >>"$scratch/$lower"
    expect fail "a plain include of a higher layer"
    fresh_copy
    echo '#include "../../mediaserver/DBMediaServer.h"' >>"$scratch/$lower"
    expect fail "a relative include of a higher layer"
    fresh_copy
    echo '#include <mediaserver/DBMediaServer.h>' >>"$scratch/$lower"
    expect fail "an angle-bracket include of a higher layer"
    fresh_copy
    echo '#  include "core/Library/Intake/LibraryLog.h" // spaced' >>"$scratch/src/core/Records/DBCriteria.cpp"
    expect fail "a spaced include of a higher layer"
    fresh_copy
    echo '#include "desktop/MainFrame/MainFrame.h"' >>"$scratch/src/desktop/Base/Msg.cpp"
    expect fail "a desktop folder including a higher one"
    fresh_copy
    echo '#include "desktop/Player/TesmarinMediaPlayerFrame.h"' >>"$scratch/src/desktop/Library/MediaListPlayCommands.cpp"
    expect fail "a pane including another pane"
    fresh_copy
    echo '#include "desktop/Options/PSOptions.h"' >>"$scratch/src/desktop/Library/MediaListPlayCommands.cpp"
    expect pass "a pane including a lower desktop folder"
    fresh_copy
    mkdir -p "$scratch/src/core/Unlisted"
    echo 'int unlisted() { return 0; }' >"$scratch/src/core/Unlisted/Unlisted.cpp"
    expect fail "a folder missing from the order"
    fresh_copy
    echo '#include "../runtime/StringUtil.h"' >>"$scratch/src/platform/os/DataFolder.cpp"
    expect pass "a relative include of a lower layer"
    if ((problems > 0)); then
        echo "check-layers self-test: $problems problem(s)"
        exit 1
    fi
    echo "check-layers self-test: every planted fault found"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
    exit 0
fi

failures=0
check_includes . || failures=1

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
