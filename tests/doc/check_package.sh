#!/bin/bash
# Builds the Debian package into a temporary directory and checks its contents and
# control fields. Usage: check_package.sh BUILD_DIR [CPACK]
set -u
build=$1 cpack=${2:-cpack}
command -v "$cpack" >/dev/null || { echo "cpack not found: skipped"; exit 77; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb not found: skipped"; exit 77; }
[[ -f $build/CPackConfig.cmake ]] || { echo "no CPackConfig.cmake in $build: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp") >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack failed"
    exit 1
fi
debs=("$tmp"/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || { ls -l "$tmp"; echo "FAIL: expected one .deb"; exit 1; }
deb=${debs[0]}
echo "built $(basename "$deb")"

contents=$(dpkg-deb -c "$deb")
expect_file()
{
    local path=$1 mode=$2
    grep -qE "^$mode .* \./$path\$" <<<"$contents" || fail "no $path with mode $mode in the package"
}
expect_file usr/bin/korvane '-rwxr-xr-x'
expect_file usr/share/man/man1/korvane.1.gz '-rw-r--r--'
expect_file usr/share/bash-completion/completions/korvane '-rw-r--r--'

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == korvane ]] || fail "Package is '$(field Package)'"
[[ -n $version && $(field Version) == "$version" ]] || fail "Version is '$(field Version)', expected '$version'"
[[ $(field Maintainer) == "Korvane developers <dev@korvane.example>" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Depends) == *libc6* ]] || fail "Depends is '$(field Depends)'"

# The packaged files are the ones of the source tree.
dpkg-deb -x "$deb" "$tmp/root"
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
cmp -s "$tmp/root/usr/share/bash-completion/completions/korvane" "$source_dir/completion/korvane.bash" ||
    fail "the packaged completion differs from completion/korvane.bash"
gzip -dc "$tmp/root/usr/share/man/man1/korvane.1.gz" 2>/dev/null | cmp -s - "$source_dir/doc/korvane.1" ||
    fail "the packaged manual page differs from doc/korvane.1"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "package OK"
