#!/bin/bash
# Checks the manual page: groff formats it without a single warning, it has the
# usual sections, it names every option of the program and no other, every exit status
# and environment variable, and it carries the program's version.
# Usage: check_manpage.sh KORVANE_EXE PAGE
set -u
exe=$1 page=$2
here=$(dirname "$0")
source "$here/options.sh"
source "$here/private_home.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"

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

# The -sb values the page lists, from its source (one ".B value" entry each between the
# --sort-by item and the next option), are those the program's help lists.
korv_load_sort_values "$exe" || failures=$((failures + 1))
page_sort_values=$(sed -n '/^\.BR* .*\\-\\-sort\\-by/,/^\.BR* .*\\-\\-sort\\-direction/p' "$page" |
    sed -n 's/^\.B \([a-z]\{1,\}\)$/\1/p' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[[ $page_sort_values == "$korv_sort_values" ]] ||
    fail "the page lists the -sb values [$page_sort_values], --help [$korv_sort_values]"

# And the other way: every option the page describes is one the program has.
option_section=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text")
while read -r described; do
    found=0
    for opt in "${korv_options[@]}"; do [[ $opt == "$described" ]] && found=1 && break; done
    ((found)) || fail "the page describes $described, which --help does not list"
done < <(sed -nE 's/^ {7}(-[^ ]*( [^ ]*)?)$/\1/p; s/^ {7}(-[^ ]*( [^ ]*)?) {2,}.*/\1/p' <<<"$option_section" |
    sed -E 's/, */\n/' | sed -E 's/[=[].*$//')

# Every exit status the program names (the one table in app/ExitCodes.h, 141 for a broken
# pipe among them) and every environment variable it reads has its entry.
src=$(cd "$(dirname "$page")/.." && pwd)
statuses=$(sed -nE 's@^//   EXIT_[A-Z_]+ +([0-9]+) .*@\1@p' "$src/app/ExitCodes.h" | sort -un)
[[ -n $statuses ]] || fail "no exit status table in $src/app/ExitCodes.h"
exit_section=$(sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<<"$text")
for status in $statuses; do
    grep -qE "^ {7}$status( |\$)" <<<"$exit_section" || fail "EXIT STATUS has no entry for $status"
done
variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' "$src/app" "$src/lib" | sed -E 's/getenv\("([A-Z_]+)"\)/\1/' |
    sort -u)
[[ -n $variables ]] || fail "no getenv call found under $src/app and $src/lib"
# The C library reads these for the program: the zone and the locale.
env_section=$(sed -n '/^ENVIRONMENT$/,/^[A-Z]/p' <<<"$text")
for variable in $variables TZ LC_ALL LANG; do
    grep -qE "^ {7}([A-Z_]+, )*$variable(,| |\$)" <<<"$env_section" ||
        fail "ENVIRONMENT has no entry for $variable"
done

# KORVANE_THREADS: the cap on a number given, as lib/base/WorkerPool.h sets it.
cap=$(sed -nE 's/^constexpr int32_t MAX_WORKERS = ([0-9]+);.*/\1/p' "$src/lib/base/WorkerPool.h")
[[ -n $cap ]] || fail "no MAX_WORKERS in $src/lib/base/WorkerPool.h"
threads_entry=$(sed -n '/^ \{7\}KORVANE_THREADS$/,/^ \{7\}[A-Z]/p' <<<"$env_section" | tr -s ' \n' '  ')
[[ $threads_entry == *"at most $cap "* ]] || fail "KORVANE_THREADS does not say a number is capped at $cap"
for value in 1 0 empty unset; do
    grep -qw -- "$value" <<<"$threads_entry" || fail "KORVANE_THREADS does not say what $value means"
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
