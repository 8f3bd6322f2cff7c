#!/bin/bash
# Checks the manual page: groff formats it without a single warning, it has the
# usual sections, it names every option of the program and carries its version.
# Usage: check_manpage.sh KORVANE_EXE PAGE
set -u
exe=$1 page=$2
here=$(dirname "$0")
source "$here/options.sh"

command -v groff >/dev/null || { echo "FAIL: groff is not installed"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
status=$?
[[ $status == 0 ]] || fail "groff exit status $status"
[[ -z $warnings ]] || fail "groff warnings:"$'\n'"$warnings"

# ASCII output turns \- into a plain hyphen; the long lines keep option names whole.
text=$(groff -man -Tascii -P-cbou -rLL=1000n "$page" 2>/dev/null)

for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
done
for sub in "Main options" "Sorting" "Highlighting" "Checksum & hash" "Information"; do
    grep -qx "   $sub" <<<"$text" || fail "no option group \"$sub\""
done

korv_load_options "$exe" || failures=$((failures + 1))
echo "options from $korv_options_source"
for opt in "${korv_options[@]}"; do
    pattern=$(sed 's/[][\.*^$?+(){}|/]/\\&/g' <<<"$opt")
    grep -qE -- "(^|[^-[:alnum:]])$pattern([^-[:alnum:]]|\$)" <<<"$text" ||
        fail "the page does not name $opt"
done

# The header names the version the program reports.
version=$(timeout 20 "$exe" -vs </dev/null 2>/dev/null)
if [[ $version =~ ^[0-9]+(\.[0-9]+)+$ ]]; then
    grep -q "^\.TH KORVANE 1 .*\"korvane $version\"" "$page" ||
        fail "the page header does not carry version $version"
else
    fail "$exe -vs printed [$version], not a version number"
fi

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "manual page OK (${#korv_options[@]} options)"
