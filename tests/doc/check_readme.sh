#!/bin/bash
# Checks the facts of the README against the program and runs its recipes: the exit-status
# table has every status of the program, the KORVANE_THREADS entry its cap, the package command
# names the package the build makes and works as root (which a minimal system has no sudo for)
# and as a user, and the find recipe of the comparison finds through a PATH directory that is a
# link, as /bin is on a merged /usr.
# Usage: check_readme.sh README BUILD_DIR
set -u
readme=$1 build=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$(dirname "$readme")" && pwd)
source "$here/private_home.sh"
for tool in find tr; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -f $build/CPackConfig.cmake ]] || { echo "FAIL: no CPackConfig.cmake in $build"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"

# Every exit status of the one table in app/ExitCodes.h has its row.
statuses=$(sed -nE 's@^//   EXIT_[A-Z_]+ +([0-9]+) .*@\1@p' "$source_dir/app/ExitCodes.h" | sort -un)
[[ -n $statuses ]] || fail "no exit status table in $source_dir/app/ExitCodes.h"
exit_table=$(sed -n '/^## Exit status$/,/^## /p' "$readme")
for status in $statuses; do
    grep -q "^| $status | " <<<"$exit_table" || fail "the exit-status table has no row for $status"
done

# KORVANE_THREADS: the cap on a number given, as lib/base/WorkerPool.h sets it, and what the
# other values mean.
cap=$(sed -nE 's/^constexpr int32_t MAX_WORKERS = ([0-9]+);.*/\1/p' "$source_dir/lib/base/WorkerPool.h")
threads_row=$(grep '^| `KORVANE_THREADS` |' "$readme")
[[ -n $cap && $threads_row == *"capped at $cap"* ]] ||
    fail "the KORVANE_THREADS row does not say a number is capped at $cap: $threads_row"
for value in '`1`' '`0`' empty unset automatic; do
    [[ $threads_row == *"$value"* ]] || fail "the KORVANE_THREADS row does not say $value"
done

# The package command, run in a copy of the layout with stand-ins for cpack, dpkg and sudo that
# note how they were called, and for id, which says who runs it.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
command_line=$(grep -m1 '^    cd build && cpack -G DEB' "$readme" | sed 's/^    //')
[[ -n $command_line ]] || fail "no package command (cd build && cpack -G DEB ...) in the README"
mkdir -p "$tmp/stubs" "$tmp/clone/build"
for stub in cpack dpkg sudo; do
    printf '#!/bin/bash\necho "%s $*" >>"$KORV_CALLS"\n%s\n' "$stub" \
        "$([[ $stub == sudo ]] && echo 'exec "$@"')" >"$tmp/stubs/$stub"
done
printf '#!/bin/bash\n[[ $1 == -u ]] && echo "$KORV_UID"\n' >"$tmp/stubs/id"
chmod +x "$tmp/stubs"/*
expected_deb=korvane_${version}_amd64.deb
for uid in 0 1000; do
    calls=$tmp/calls.$uid
    : >"$calls"
    (cd "$tmp/clone" && KORV_UID=$uid KORV_CALLS=$calls PATH=$tmp/stubs "$BASH" -c "$command_line") ||
        fail "as uid $uid the package command fails"
    if ((uid == 0)); then
        expected="cpack -G DEB"$'\n'"dpkg -i $expected_deb"
    else
        expected="cpack -G DEB"$'\n'"sudo dpkg -i $expected_deb"$'\n'"dpkg -i $expected_deb"
    fi
    [[ $(<"$calls") == "$expected" ]] ||
        fail "as uid $uid the package command runs"$'\n'"$(<"$calls")"$'\n'"instead of"$'\n'"$expected"
done

# The find recipe, on a PATH of a directory and a link to it: both names are searched.
recipe=$(grep -m1 '^| Every `PATH` match of one name |' "$readme" | awk -F' \\| ' '{ print $4 }' |
    sed -E 's/^`//; s/`$//; s/\\\|/|/g')
[[ $recipe == find* ]] || fail "no find recipe in the comparison table: [$recipe]"
# The recipe's own tools come from the same PATH, so they sit in the directory too.
mkdir "$tmp/real"
: >"$tmp/real/ls"
ln -s "$(command -v find)" "$tmp/real/find"
ln -s "$(command -v tr)" "$tmp/real/tr"
ln -s real "$tmp/link"
found=$(cd "$tmp" && PATH=$tmp/real:$tmp/link "$BASH" -c "$recipe" 2>&1 | LC_ALL=C sort)
[[ $found == "$tmp/link/ls"$'\n'"$tmp/real/ls" ]] ||
    fail "the find recipe [$recipe] finds [$found] on a PATH of a directory and a link to it"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "README OK"
