#!/bin/bash
# Builds the Debian package into a temporary directory under a restrictive umask (077, as some
# users and build machines have) and checks its contents and their modes, its control fields,
# the hardening of the program and what lintian says of it; then installs with cmake --install
# under the same umask and checks the same files and modes.
# Usage: check_package.sh BUILD_DIR [CPACK]
set -u
build=$1 cpack=${2:-cpack}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/private_home.sh"
for tool in "$cpack" dpkg-deb lintian readelf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -f $build/CPackConfig.cmake ]] || { echo "FAIL: no CPackConfig.cmake in $build"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"
if ! (umask 077 && cd "$build" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp") >"$tmp/cpack.log" 2>&1; then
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
expect_file usr/share/zsh/vendor-completions/_korvane '-rw-r--r--'
expect_file usr/share/fish/vendor_completions.d/korvane.fish '-rw-r--r--'
expect_file usr/share/doc/korvane/copyright '-rw-r--r--'
expect_file usr/share/doc/korvane/changelog.gz '-rw-r--r--'
expect_file usr/share/lintian/overrides/korvane '-rw-r--r--'
# Every member, whatever the umask: directories 0755, the program 0755, other files 0644, all
# root's. A directory of 0700 would leave /usr/share/doc/korvane unreadable to other users.
odd_members=$(awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print; next }
    $1 ~ /^-/ && $6 == "./usr/bin/korvane" && $1 != "-rwxr-xr-x" { print; next }
    $1 ~ /^-/ && $6 != "./usr/bin/korvane" && $1 != "-rw-r--r--" { print; next }
    $1 !~ /^[-d]/ || $2 != "root/root" { print }' <<<"$contents")
[[ -z $odd_members ]] || fail "members with other modes or owners:"$'\n'"$odd_members"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == korvane ]] || fail "Package is '$(field Package)'"
[[ -n $version && $(field Version) == "$version" ]] || fail "Version is '$(field Version)', expected '$version'"
[[ $(field Maintainer) == "Korvane developers <dev@korvane.example>" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Depends) == *libc6* ]] || fail "Depends is '$(field Depends)'"

# The packaged files are the ones of the source tree.
dpkg-deb -x "$deb" "$tmp/root"
source_dir=$(cd "$here/../.." && pwd)
same_file()
{
    cmp -s "$tmp/root/$1" "$source_dir/$2" || fail "the packaged $1 differs from $2"
}
same_file usr/share/bash-completion/completions/korvane completion/korvane.bash
same_file usr/share/zsh/vendor-completions/_korvane completion/_korvane
same_file usr/share/fish/vendor_completions.d/korvane.fish completion/korvane.fish
same_file usr/share/doc/korvane/copyright doc/copyright
same_file usr/share/lintian/overrides/korvane doc/lintian-overrides
gzip -dc "$tmp/root/usr/share/doc/korvane/changelog.gz" 2>/dev/null | cmp -s - "$source_dir/doc/changelog" ||
    fail "the packaged changelog differs from doc/changelog"
program_version=$("$tmp/root/usr/bin/korvane" -vs 2>&1)
[[ $program_version == "$version" ]] ||
    fail "the package is version '$version', the program it carries says '$program_version'"
top_version=$(sed -n '1s/^korvane (\([^)]*\)).*/\1/p' "$source_dir/doc/changelog")
[[ $top_version == "$version" ]] ||
    fail "the latest changelog entry is for '$top_version', the package is '$version'"
gzip -dc "$tmp/root/usr/share/man/man1/korvane.1.gz" 2>/dev/null | cmp -s - "$source_dir/doc/korvane.1" ||
    fail "the packaged manual page differs from doc/korvane.1"

# cmake --install puts the same files in place, the program also without .comment.
cmake=$(dirname "$cpack")/cmake
[[ -x $cmake ]] || cmake=cmake
# The directory above the prefix is there before, with a mode of its own, which stays.
mkdir -m 0700 "$tmp/installed"
if (umask 077 && "$cmake" --install "$build" --prefix "$tmp/installed/usr") >"$tmp/install.log" 2>&1; then
    installed=$(cd "$tmp/installed" && find . -type f | LC_ALL=C sort)
    packaged=$(cd "$tmp/root" && find . -type f | LC_ALL=C sort)
    [[ $installed == "$packaged" ]] ||
        fail "cmake --install and the package differ:"$'\n'"$(diff <(echo "$packaged") <(echo "$installed"))"
    installed_modes=$(cd "$tmp/installed" && find . -mindepth 1 -printf '%M %p\n' | LC_ALL=C sort -k2)
    packaged_modes=$(awk '{ sub(/\/$/, "", $6); print $1, $6 }' <<<"$contents" | LC_ALL=C sort -k2)
    [[ $installed_modes == "$packaged_modes" ]] ||
        fail "cmake --install makes other modes than the package has:"$'\n'"$(diff <(echo "$packaged_modes") <(echo "$installed_modes"))"
    odd_dirs=$(grep -v '^drwxr-xr-x ' <<<"$installed_modes" | grep '^d')
    [[ -z $odd_dirs ]] || fail "cmake --install makes directories of other modes:"$'\n'"$odd_dirs"
    [[ $(stat -c %a "$tmp/installed") == 700 ]] ||
        fail "cmake --install changed the mode of $tmp/installed, which was there before"
    readelf -S "$tmp/installed/usr/bin/korvane" | grep -q '\.comment' &&
        fail "cmake --install leaves a .comment section in the program"
else
    cat "$tmp/install.log"
    fail "cmake --install failed"
fi
# Under another prefix (/usr/local), the same but for the package checker's override, which
# only a Debian system's /usr has a reader for.
if "$cmake" --install "$build" --prefix "$tmp/local/usr/local" >"$tmp/install.log" 2>&1; then
    local_files=$(cd "$tmp/local/usr/local" && find . -type f | LC_ALL=C sort)
    expected=$(cd "$tmp/root/usr" && find . -type f | grep -v '^\./share/lintian/' | LC_ALL=C sort)
    [[ $local_files == "$expected" ]] ||
        fail "cmake --install to /usr/local installs:"$'\n'"$(diff <(echo "$expected") <(echo "$local_files"))"
else
    cat "$tmp/install.log"
    fail "cmake --install to /usr/local failed"
fi

# The hardening lintian looks for, read from the program itself.
program=$tmp/root/usr/bin/korvane
readelf -h "$program" | grep -q 'Type: *DYN' || fail "the program is not position-independent"
readelf -d "$program" | grep -q 'BIND_NOW' || fail "the program is not linked with -z now"
readelf -l "$program" | grep -q 'GNU_RELRO' || fail "the program is not linked with -z relro"
readelf -S "$program" | grep -q '\.comment' && fail "the program still has a .comment section"

# No error and no warning; the one override is the only tag suppressed. Information and
# pedantic tags are shown but do not fail the check.
lintian_log=$tmp/lintian.log
# lintian leaves scratch files in its temporary directory; this one goes with the check.
TMPDIR=$tmp lintian --pedantic -I --show-overrides "$deb" >"$lintian_log" 2>&1
grep -v '^running with root privileges' "$lintian_log"
grep -qE '^[EW]: ' "$lintian_log" && fail "lintian reports errors or warnings"
# Lintian tells these only as information, but they are what the hardening is for.
grep -E '^I: .* (hardening-[a-z-]*|binary-has-unneeded-section) ' "$lintian_log" &&
    fail "lintian finds the program not hardened or not stripped of .comment"
overridden=$(grep -E '^O: ' "$lintian_log" | sed -E 's/^O: [^ ]+ ([^ ]+).*/\1/' | sort -u)
[[ -z $overridden || $overridden == spelling-error-in-binary ]] ||
    fail "lintian overrides more than spelling-error-in-binary: $overridden"
grep -q '^N: .*unused-override\|^I: .*unused-override\|mismatched-override' "$lintian_log" &&
    fail "the lintian override does not match"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "package OK"
