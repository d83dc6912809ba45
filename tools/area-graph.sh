#!/usr/bin/env bash
# Draws the areas and their links from the build's own target graph: docs/areas.dot (the
# picture's source, sorted, transitively reduced) and docs/areas.svg (rendered). Needs
# Graphviz (dot, tred).
#   tools/area-graph.sh [build-dir]    configures build-dir (default build/, reused when it
#                                      exists) and remakes both files
#   tools/area-graph.sh --options DIR  prepares DIR for a configure with
#                                      --graphviz=DIR/area-graph/targets.dot (the test command)
#   tools/area-graph.sh --check DIR    fails when docs/areas.dot differs from that graph
# The areas are the libraries that libraries/<layer>/<area>/CMakeLists.txt defines, without
# test support, plus the plugin and the resources; tests, benchmarks, tools and outside
# libraries are left out. The graph does not depend on the build's options.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source tools/compiler.sh

need() {
    command -v "$1" > /dev/null || {
        echo "needs Graphviz's $1: apt-get install graphviz" >&2
        exit 1
    }
}

# cmake reads these from the build folder: the libraries alone, one file.
write_options() {
    mkdir -p "$1/area-graph"
    rm -f "$1/area-graph/targets.dot"
    cat > "$1/CMakeGraphVizOptions.cmake" << 'EOF'
set(GRAPHVIZ_EXECUTABLES FALSE)
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_CUSTOM_TARGETS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
EOF
}

# "target layer folder" of every area, from the folders' CMakeLists.txt.
areas() {
    local list dir layer folder name
    for list in libraries/core/*/CMakeLists.txt libraries/gui/*/CMakeLists.txt; do
        dir="${list%/CMakeLists.txt}"
        layer="${dir#libraries/}"
        layer="${layer%%/*}"
        folder="${dir##*/}"
        [[ "$folder" == testsupport ]] && continue
        sed -nE -e 's/^[[:space:]]*qov_area\(([A-Za-z0-9_]+).*/qov_\1/p' \
            -e 's/^[[:space:]]*add_library\((qov_[A-Za-z0-9_]+)[[:space:]]+(STATIC|INTERFACE|OBJECT|SHARED).*/\1/p' \
            "$list" | while read -r name; do
            [[ "$name" == *_fake ]] || echo "$name $layer $folder"
        done
    done
    echo "qov_plugin top plugin"
    echo "qov_vantel top plugin"
    echo "qov_resources top resources"
}

# The picture's source on stdout, from cmake's graph in $1.
picture() {
    local raw="$1"
    [[ -s "$raw" ]] || {
        echo "no target graph at $raw (configure with --graphviz)" >&2
        exit 1
    }
    awk -v areas_file=<(areas) '
        BEGIN {
            while ((getline line < areas_file) > 0) {
                split(line, f, " ")
                layer[f[1]] = f[2]
                folder[f[1]] = f[3]
            }
        }
        # "nodeN" [ label = "qov_x\n(qov::x)", shape = octagon ];
        /^ *"node[0-9]+" \[ label = / {
            id = $1
            gsub(/"/, "", id)
            name = $0
            sub(/^[^=]*= "/, "", name)
            sub(/(\\n|").*/, "", name)
            target[id] = name
            if (name in layer && $0 ~ /shape = pentagon/)
                headerOnly[name] = 1
            next
        }
        # "nodeA" -> "nodeB" ...
        /^ *"node[0-9]+" -> "node[0-9]+"/ {
            a = $1; b = $3
            gsub(/"/, "", a); gsub(/"/, "", b)
            edges[a SUBSEP b] = 1
        }
        END {
            for (e in edges) {
                split(e, p, SUBSEP)
                from = target[p[1]]; to = target[p[2]]
                if ((from in layer) && (to in layer) && from != to)
                    print "E", from, to
            }
            for (name in target) {
                n = target[name]
                if (n in layer)
                    print "N", layer[n], n, folder[n], (n in headerOnly) ? 1 : 0
            }
        }' "$raw" | LC_ALL=C sort -u | awk '
        function label(n, dir) {
            return ("qov_" dir == n) ? dir : dir "\\n(" n ")"
        }
        $1 == "N" {
            nodes[$2] = nodes[$2] sprintf("    \"%s\" [label=\"%s\"%s];\n", $3, label($3, $4),
                                          $5 ? ", style=\"filled,dashed\"" : "")
        }
        $1 == "E" { edges = edges sprintf("  \"%s\" -> \"%s\";\n", $2, $3) }
        END {
            print "digraph areas {"
            print "  graph [rankdir=TB, ranksep=0.6, nodesep=0.15, fontname=\"Helvetica\"];"
            print "  node [shape=box, style=filled, fillcolor=white, fontname=\"Helvetica\", fontsize=11];"
            print "  edge [color=\"#00000066\", arrowsize=0.5];"
            print "  subgraph cluster_gui {"
            print "    label=\"gui: the application layer (libraries/gui/)\"; style=filled; fillcolor=\"#fff4d6\";"
            printf "%s", nodes["gui"]
            print "  }"
            print "  subgraph cluster_core {"
            print "    label=\"core: no user interface (libraries/core/)\"; style=filled; fillcolor=\"#dcebfa\";"
            printf "%s", nodes["core"]
            print "  }"
            printf "%s", nodes["top"]
            printf "%s", edges
            print "}"
        }' | tred
}

case "${1:-}" in
    --options)
        write_options "${2:?build folder}"
        ;;
    --check)
        need tred
        build="${2:?build folder}"
        if ! picture "$build/area-graph/targets.dot" | cmp -s - docs/areas.dot; then
            echo "docs/areas.dot is out of date: run bash tools/area-graph.sh" >&2
            exit 1
        fi
        echo "docs/areas.dot is current"
        ;;
    *)
        need tred
        need dot
        build="${1:-build}"
        write_options "$build"
        generator=(-G Ninja)
        [[ -f "$build/CMakeCache.txt" ]] && generator=()
        cmake -S . -B "$build" "${generator[@]}" --graphviz="$build/area-graph/targets.dot" > "$build/area-graph/configure.log" ||
            {
                cat "$build/area-graph/configure.log" >&2
                exit 1
            }
        mkdir -p docs
        picture "$build/area-graph/targets.dot" > docs/areas.dot
        dot -Tsvg docs/areas.dot -o docs/areas.svg
        echo "wrote docs/areas.dot and docs/areas.svg ($(grep -c -- '->' docs/areas.dot) links)"
        ;;
esac
