#!/bin/bash
# Two builds of one commit give the same .deb, byte for byte: the package of the suite's own
# build, and the package of a fresh build of the same sources in a directory at another path,
# made later, under another umask, each with SOURCE_DATE_EPOCH set to a time of its own that must
# not be used. Every time stamp in the package is the commit's (outside a git checkout, the
# latest changelog entry's), every member belongs to root, the tar members are sorted, and no
# file of the package, the program least of all, holds a path of either build or of the sources.
# Usage: check_reproducible.sh BUILD_DIR SOURCE_DIR [CPACK]
set -u
build=$1 source_dir=$2 cpack=${3:-cpack}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/private_home.sh"
cmake=$(dirname "$cpack")/cmake
[[ -x $cmake ]] || cmake=cmake
for tool in "$cpack" "$cmake" dpkg-deb tar strings dd date gzip; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -f $build/CPackConfig.cmake ]] || { echo "FAIL: no CPackConfig.cmake in $build"; exit 1; }
if [[ -e $source_dir/.git ]]; then
    command -v git >/dev/null || { echo "FAIL: git is not installed"; exit 1; }
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"
build=$(cd "$build" && pwd)
source_dir=$(cd "$source_dir" && pwd)

# The time every stamp must have.
expected=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null)
if [[ ! $expected =~ ^[0-9]+$ ]]; then
    signature=$(grep -m1 '^ -- .*>  ' "$source_dir/doc/changelog")
    expected=$(date -d "${signature#*>  }" +%s)
fi
[[ $expected =~ ^[0-9]+$ ]] || { echo "FAIL: no commit time and no changelog date"; exit 1; }
echo "commit time $expected ($(date -u -d "@$expected"))"

# The second build: the settings of the first, the tests left out; its own path, longer.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
second=$tmp/another/place/for/the-second-build
jobs=$(nproc)
((jobs > 6)) && jobs=6
if ! { "$cmake" -S "$source_dir" -B "$second" -G "$(cache CMAKE_GENERATOR)" \
    -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
    -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" -DKORVANE_TESTS=OFF &&
    "$cmake" --build "$second" -j "$jobs"; } >"$tmp/build.log" 2>&1; then
    tail -40 "$tmp/build.log"
    echo "FAIL: the second build failed"
    exit 1
fi

# package BUILD_DIR OUT_DIR SOURCE_DATE_EPOCH UMASK: the path of the .deb built.
package()
{
    local dir=$1 out=$2 epoch=$3 mask=$4 debs
    if ! (umask "$mask" && cd "$dir" &&
        SOURCE_DATE_EPOCH=$epoch "$cpack" -G DEB --config "$dir/CPackConfig.cmake" -B "$out") \
        >"$out.log" 2>&1; then
        cat "$out.log" >&2
        return 1
    fi
    debs=("$out"/*.deb)
    [[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || return 1
    echo "${debs[0]}"
}
first=$(package "$build" "$tmp/first" 1 077) || { echo "FAIL: packaging the first build failed"; exit 1; }
sleep 1
second_deb=$(package "$second" "$tmp/second" 2000000000 022) ||
    { echo "FAIL: packaging the second build failed"; exit 1; }

if cmp "$first" "$second_deb"; then
    echo "the two packages are the same $(stat -c %s "$first") bytes"
else
    fail "the two packages differ"
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second_deb")
    diff <(dpkg-deb -I "$first") <(dpkg-deb -I "$second_deb")
fi

# The ar members, from their fixed-width headers: the names dpkg wants, in order, the commit
# time, owner and group 0, mode 100644.
field() { local text=$1 from=$2 width=$3 value; value=${text:from:width}; echo "${value%"${value##*[! ]}"}"; }
size=$(stat -c %s "$first")
at=8 names=()
while ((at < size)); do
    header=$(dd if="$first" bs=1 skip="$at" count=60 status=none | tr -d '\0'; echo .)
    header=${header%.}
    ((${#header} == 60)) || { fail "no ar member header at byte $at"; break; }
    name=$(field "$header" 0 16) member_size=$(field "$header" 48 10)
    names+=("$name")
    [[ $(field "$header" 16 12) == "$expected" ]] || fail "ar member $name has time $(field "$header" 16 12)"
    [[ $(field "$header" 28 6)/$(field "$header" 34 6) == 0/0 ]] ||
        fail "ar member $name belongs to $(field "$header" 28 6)/$(field "$header" 34 6)"
    [[ $(field "$header" 40 8) == 100644 ]] || fail "ar member $name has mode $(field "$header" 40 8)"
    [[ $member_size =~ ^[0-9]+$ ]] || { fail "ar member $name has size '$member_size'"; break; }
    at=$((at + 60 + member_size + member_size % 2))
done
[[ ${names[*]} == "debian-binary control.tar.gz data.tar.gz" ]] || fail "ar members: ${names[*]}"

# The tar members of both archives: commit time, root's. The files are sorted, so that the
# order in which the file system lists the staged tree does not show; the control archive holds
# the two files cpack writes, always in its own order.
stamp=$(TZ=UTC date -d "@$expected" '+%Y-%m-%d %H:%M:%S')
for part in ctrl fsys; do
    listing=$(dpkg-deb "--$part-tarfile" "$first" | TZ=UTC tar -tv --full-time --numeric-owner -f -)
    odd=$(awk -v stamp="$stamp" '$2 != "0/0" || $4 " " $5 != stamp' <<<"$listing")
    [[ -z $odd ]] || fail "$part members not of root or not at the commit time:"$'\n'"$odd"
done
names=$(dpkg-deb --fsys-tarfile "$first" | tar -t -f -)
[[ $names == "$(LC_ALL=C sort <<<"$names")" ]] || fail "the files are not sorted:"$'\n'"$names"
names=$(dpkg-deb --ctrl-tarfile "$first" | tar -t -f - | tr '\n' ' ')
[[ $names == "./md5sums ./control " ]] || fail "the control archive holds $names"

# No path of a build or of the sources in any file, the control files included.
dpkg-deb -R "$first" "$tmp/root"
for dir in "$source_dir" "$build" "$second"; do
    while IFS= read -r -d '' file; do
        # A path of its own: not the end of a longer one (a clone at /korvane is no leak in
        # /usr/bin/korvane).
        while IFS= read -r line; do
            rest=$line
            while [[ $rest == *"$dir"* ]]; do
                before=${rest%%"$dir"*}
                if [[ -z $before || ${before: -1} != [[:alnum:]_./~-] ]]; then
                    fail "${file#"$tmp/root/"} holds $dir: $line"
                    break
                fi
                rest=${rest#*"$dir"}
            done
        done < <(if [[ $file == *.gz ]]; then gzip -dc "$file"; else cat "$file"; fi |
            strings -a | grep -F -- "$dir")
    done < <(find "$tmp/root" -type f -print0)
done

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "package reproducible"
