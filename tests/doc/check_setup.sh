#!/bin/bash
# Checks the set-up scripts the README's two commands run, with stand-ins for the system's tools
# that note how they were called: scripts/deps.sh installs what is missing as root directly and
# as a user through sudo, and where a user has no sudo (a minimal system) it names the missing
# packages and the one command to run as root, and fails without trying; scripts/build.sh
# builds everything, or with targets those alone (the README's first command builds the
# program, not its tests).
# Usage: check_setup.sh SOURCE_DIR
set -u
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/private_home.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"
mkdir -p "$tmp/clone/scripts" "$tmp/stubs" "$tmp/tools"
cp "$source_dir/scripts/deps.sh" "$source_dir/scripts/build.sh" "$tmp/clone/scripts/"
# The tools the scripts need beside the stand-ins, and nothing else: no sudo unless a case
# puts its stand-in there.
for tool in bash env grep dirname nproc; do
    ln -s "$(command -v "$tool")" "$tmp/tools/$tool" || fail "no $tool"
done
note() { printf '#!/bin/bash\necho "%s $*" >>"$KORV_CALLS"\n%s\n' "$1" "$2" >"$tmp/stubs/$1"; }
# Every package is installed but those the case names in KORV_MISSING.
note dpkg-query '[[ " $KORV_MISSING " == *" ${!#} "* ]] || echo "install ok installed"'
note apt-get ''
note cmake ''
printf '#!/bin/bash\n[[ $1 == -u ]] && echo "$KORV_UID"\n' >"$tmp/stubs/id"
chmod +x "$tmp/stubs"/*
mkdir "$tmp/sudo"
printf '#!/bin/bash\necho "sudo $*" >>"$KORV_CALLS"\nexec "$@"\n' >"$tmp/sudo/sudo"
chmod +x "$tmp/sudo/sudo"

# run UID MISSING WITH_SUDO SCRIPT [ARG...]: the calls go to $tmp/calls, stderr to $tmp/err.
run() {
    local uid=$1 missing=$2 with_sudo=$3
    shift 3
    local path=$tmp/stubs:$tmp/tools
    [[ $with_sudo == yes ]] && path=$tmp/sudo:$path
    : >"$tmp/calls"
    (cd "$tmp/clone" && KORV_UID=$uid KORV_MISSING=$missing KORV_CALLS=$tmp/calls PATH=$path \
        "$tmp/tools/bash" "$@" >"$tmp/out" 2>"$tmp/err")
}
calls() { grep -v '^dpkg-query ' "$tmp/calls"; }

run 0 "" no scripts/deps.sh || fail "deps.sh with nothing missing fails"
[[ -z $(calls) ]] || fail "deps.sh with nothing missing runs: $(calls)"

install="apt-get install -y -q --no-install-recommends zsh strace"
run 0 "zsh strace" no scripts/deps.sh || fail "deps.sh as root fails"
[[ $(calls) == "apt-get update -q"$'\n'"$install" ]] || fail "deps.sh as root runs: $(calls)"

run 1000 "zsh strace" yes scripts/deps.sh || fail "deps.sh as a user with sudo fails"
expected="sudo apt-get update -q"$'\n'"apt-get update -q"$'\n'"sudo $install"$'\n'"$install"
[[ $(calls) == "$expected" ]] || fail "deps.sh as a user with sudo runs: $(calls)"

run 1000 "zsh strace" no scripts/deps.sh
status=$?
((status == 1)) || fail "deps.sh as a user without sudo ends with status $status, not 1"
[[ -z $(calls) ]] || fail "deps.sh as a user without sudo runs: $(calls)"
expected="scripts/deps.sh: missing Debian packages: zsh strace
Install them as root, then run this again:
  apt-get update -q && apt-get install -y -q --no-install-recommends zsh strace"
[[ $(<"$tmp/err") == "$expected" ]] ||
    fail "deps.sh as a user without sudo says"$'\n'"$(<"$tmp/err")"$'\n'"instead of"$'\n'"$expected"

run 0 "clang-14" no scripts/deps.sh clang-14 libclang-rt-14-dev || fail "deps.sh PACKAGE fails"
[[ $(calls) == "apt-get update -q"$'\n'"apt-get install -y -q --no-install-recommends clang-14" ]] ||
    fail "deps.sh clang-14 libclang-rt-14-dev runs: $(calls)"

jobs=$(nproc)
run 0 "" no scripts/build.sh || fail "build.sh fails"
[[ $(calls) == "cmake --preset release"$'\n'"cmake --build --preset release -j $jobs" ]] ||
    fail "build.sh runs: $(calls)"
run 0 "" no scripts/build.sh korvane || fail "build.sh korvane fails"
[[ $(calls) == "cmake --preset release"$'\n'"cmake --build --preset release -j $jobs --target korvane" ]] ||
    fail "build.sh korvane runs: $(calls)"

# The README's first command builds the program alone.
first=$(grep -m1 '^    scripts/build.sh .*build/app/korvane' "$source_dir/README.md")
[[ $first == "    scripts/build.sh korvane && "* ]] ||
    fail "the README's first command does not build the program alone: $first"

((failures == 0)) && echo "setup scripts: all checks passed"
exit $((failures > 0))
