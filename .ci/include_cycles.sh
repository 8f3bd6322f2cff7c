#!/usr/bin/env bash
# Fails, listing them, when the program's modules need each other in a loop: a header and its
# source are one module, and a module needs every module whose header one of its files includes.
# Usage: include_cycles.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Quoted includes are found beside the including file or under the build's include paths.
edges() {
    local file dir from name target
    while IFS= read -r -d '' file; do
        dir=$(dirname "$file")
        from=${file%.*}
        while IFS= read -r name; do
            for target in "$dir/$name" "app/$name" "lib/$name"; do
                [[ -f $target ]] || continue
                target=$(realpath -m --relative-to=. "$target")
                target=${target%.*}
                [[ $target == "$from" ]] || echo "$from $target"
                break
            done
        done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
    done < <(find app lib \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
}

graph=$(edges | sort -u)
[[ -n $graph ]] || { echo "no includes found under app/ and lib/" >&2; exit 1; }
# tsort names the modules of every loop it has to break.
if ! loops=$(tsort <<<"$graph" 2>&1 >/dev/null); then
    echo "modules that include each other in a loop:" >&2
    sed -n 's/^tsort: //p' <<<"$loops" | grep -v 'input contains a loop' >&2
    exit 1
fi
echo "$(wc -l <<<"$graph") module dependencies under app/ and lib/, no loop"
