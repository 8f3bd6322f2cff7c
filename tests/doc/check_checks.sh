#!/bin/bash
# The checks of this folder fail where they used to pass or skip: a program whose help lists
# too few options, a version that is not one, a page that drifts from the program, a missing
# groff, a missing bash-completion.
# Usage: check_checks.sh KORVANE_EXE SOURCE_DIR
set -u
exe=$1 source_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/private_home.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"

# A program that shows a short help, and one that is korvane except for its -vs.
cat >"$tmp/few-options" <<'STUB'
#!/bin/sh
printf '  -a, --all   All.\n  -b          B.\n  -c          C.\n'
STUB
cat >"$tmp/odd-version" <<STUB
#!/bin/sh
[ "\$1" = -vs ] && { printf 'version unknown'; exit 0; }
exec "$exe" "\$@"
STUB
chmod +x "$tmp/few-options" "$tmp/odd-version"

# expect_failure NAME EXPECTED_TEXT COMMAND...: the command fails and says why.
expect_failure()
{
    local name=$1 text=$2 out status
    shift 2
    out=$("$@" 2>&1)
    status=$?
    ((status != 0)) || fail "$name: passed (status 0)"
    [[ $status != 77 ]] || fail "$name: skipped (status 77) instead of failing"
    grep -qF -- "$text" <<<"$out" || fail "$name: no [$text] in its output:"$'\n'"$out"
}

load_options() { source "$here/options.sh" && korv_load_options "$1"; }
expect_failure "few options" "fewer than 10" load_options "$tmp/few-options"
expect_failure "not a program" "not an executable" load_options "$tmp/nosuch"
load_options "$exe" >/dev/null || fail "the real program's options do not load"

page=$source_dir/doc/korvane.1
expect_failure "manual page, few options" "fewer than 10" \
    bash "$here/check_manpage.sh" "$tmp/few-options" "$page"
expect_failure "manual page, odd version" "not a version number" \
    bash "$here/check_manpage.sh" "$tmp/odd-version" "$page"
# Pages that drift from the program: an option it does not have, an exit status or an
# environment variable left out. The copies sit in a tree that shares the program's sources.
mkdir -p "$tmp/src/doc"
ln -s "$source_dir/app" "$tmp/src/app"
ln -s "$source_dir/lib" "$tmp/src/lib"
drifted() { sed "$1" "$page" >"$tmp/src/doc/korvane.1" && echo "$tmp/src/doc/korvane.1"; }
expect_failure "manual page, an option the program lacks" "describes -zz" \
    bash "$here/check_manpage.sh" "$exe" "$(drifted '/^\.SS "Main options"$/a .TP\n.BR \\-zz ", " \\-\\-zzz\nNothing.')"
expect_failure "manual page, an exit status left out" "no entry for 1" \
    bash "$here/check_manpage.sh" "$exe" "$(drifted '/^\.SH "EXIT STATUS"/,/^\.SH/{/^\.B 1$/s/1/9/}')"
expect_failure "manual page, the broken-pipe status left out" "no entry for 141" \
    bash "$here/check_manpage.sh" "$exe" "$(drifted '/^\.SH "EXIT STATUS"/,/^\.SH/{/^\.B 141$/s/141/9/}')"
expect_failure "manual page, another cap on KORVANE_THREADS" "capped at 64" \
    bash "$here/check_manpage.sh" "$exe" "$(drifted 's/at most 64$/at most 32/')"
expect_failure "manual page, a variable left out" "no entry for NO_COLOR" \
    bash "$here/check_manpage.sh" "$exe" "$(drifted '/^\.SH ENVIRONMENT/,/^\.SH/{s/^\.B NO_COLOR$/.B NO_COLOUR/}')"
# Bash by its full path, with no groff on PATH.
mkdir "$tmp/bin"
for tool in dirname sed grep timeout sort; do ln -s "$(command -v "$tool")" "$tmp/bin/$tool"; done
expect_failure "manual page without groff" "groff is not installed" \
    env PATH="$tmp/bin" "$BASH" "$here/check_manpage.sh" "$exe" "$page"

expect_failure "completion without bash-completion" "bash-completion package is not installed" \
    env KORV_BASH_COMPLETION="$tmp/nosuch" bash "$here/check_completion.sh" \
    "$exe" "$source_dir/completion/korvane.bash"
expect_failure "completion, few options" "fewer than 10" \
    bash "$here/check_completion.sh" "$tmp/few-options" "$source_dir/completion/korvane.bash"

# The runner of every check: a check that writes into the home, the XDG directories or the
# temporary directory it is given, or leaves its own temporary directory behind, fails; one that
# cleans up passes, and a failing check keeps its status.
isolated() { bash "$here/run_isolated.sh" "$@"; }
expect_failure "a check that writes into its home" "  home/.config" \
    isolated bash -c 'mkdir -p "$HOME/.config/tool"'
expect_failure "a check that writes into XDG_DATA_HOME" "  data/tool" \
    isolated bash -c 'mkdir "$XDG_DATA_HOME/tool"'
expect_failure "a check that starts fish in the home it was given" "  config/fish" \
    isolated fish --no-config -c true
expect_failure "a check that leaves its temporary directory" "  tmp/" isolated bash -c 'mktemp -d'
out=$(isolated bash -c 'exit 3' 2>&1)
[[ $? == 3 ]] || fail "the runner does not keep a failing check's status"
out=$(isolated bash -c 'source "$1" && d=$(mktemp -d) && korv_private_home "$d" &&
    fish --no-config -c true && rm -rf "$d"' _ "$here/private_home.sh" 2>&1) ||
    fail "a check that starts fish in a home of its own does not pass the runner:"$'\n'"$out"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "the checks fail as they should"
