#!/bin/bash
# Drives the fish completion through fish itself: loads the script into a fresh fish and asks
# `complete -C` for the candidates of a command line, as fish does on Tab, and compares them.
# Usage: check_completion_fish.sh KORVANE_EXE COMPLETION_SCRIPT
set -u
exe=$1 script=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/options.sh"
source "$here/private_home.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
korv_private_home "$tmp"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

fish --no-execute "$script" || { echo "FAIL: syntax errors in $script"; exit 1; }
[[ $(basename "$script") == korvane.fish ]] || { echo "FAIL: $script must be named korvane.fish"; exit 1; }
korv_load_options "$exe" || { echo "FAIL: no option list from $exe"; exit 1; }
echo "options from $korv_options_source"
korv_load_sort_values "$exe" || { echo "FAIL: no -sb values from $exe"; exit 1; }

# A PATH of two directories and a current directory, so mask completion is exact.
mkdir -p "$tmp/d1/adir" "$tmp/d2" "$tmp/cwd/alley"
touch "$tmp/d1/alpha" "$tmp/d1/alpine.sh" "$tmp/d1/beta" "$tmp/d2/alpha" "$tmp/d2/alps" "$tmp/cwd/alcove"
test_path="$tmp/d1:$tmp/d2"

sorted() { LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'; }
all_options=$(printf '%s\n' "${korv_options[@]}" | sorted)
long_options=$(printf '%s\n' "${korv_options[@]}" | grep -- '^--' | sorted)

# The candidates of every line, one fish run for all: each line's block ends with a marker.
# fish's own PATH stays as it is; the completion's file names come from the test PATH.
lines_file=$tmp/lines
: >"$lines_file"

# line | expected candidates (sorted, C collation). fish gives the whole word after "=".
cases=(
    "korvane -sb=|-sb=da -sb=dw -sb=name -sb=none -sb=size"
    "korvane -sb=d|-sb=da -sb=dw"
    "korvane --sort-by=|--sort-by=da --sort-by=dw --sort-by=name --sort-by=none --sort-by=size"
    "korvane /sb=s|/sb=size"
    "korvane -sb |da dw name none size"
    # The values the program's help lists, whatever they are.
    "korvane -sb |$korv_sort_values"
    "korvane -of |f full l long s simple"
    "korvane -of=|-of=f -of=full -of=l -of=long -of=s -of=simple"
    "korvane --out-format=l|--out-format=l --out-format=long"
    "korvane -sd |a ascending d descending"
    "korvane -sd=desc|-sd=descending"
    "korvane -cs=|-cs=0 -cs=1"
    "korvane --case-sensitive |0 1"
    "korvane -err=|-err=0 -err=1"
    "korvane --show-errors=1|--show-errors=1"
    "korvane -hs=|-hs=0 -hs=1"
    "korvane --highlight-sh |0 1"
    "korvane -hl |0 1"
    "korvane --highlight-so=|--highlight-so=0 --highlight-so=1"
    "korvane -husc=|-husc=0 -husc=1"
    "korvane --highlight-str-cs |0 1"
    "korvane -lm=|-lm=n -lm=none"
    "korvane -n=|"
    "korvane -of= al|alpha alpine.sh alps"
    "korvane -hus |"
    "korvane -sl=|"
    "korvane --sh|--sha1 --sha2 --show-errors"
    "korvane --sha|--sha1 --sha2"
    "korvane -hu|-hus -hus2 -husc"
    "korvane -|$all_options"
    "korvane --|$long_options"
    "korvane -of -|$all_options"
    "korvane al|alpha alpine.sh alps"
    "korvane -n al|alpha alpine.sh alps"
    "korvane -sb=name al|alpha alpine.sh alps"
    "korvane -c al|alcove alpha alpine.sh alps"
    "korvane --current-dir al|alcove alpha alpine.sh alps"
    "korvane be|beta"
    "korvane al*|"
    "korvane -- -|"
    "korvane -- -of |alpha alpine.sh alps beta"
    "korvane -- al|alpha alpine.sh alps"
)
for entry in "${cases[@]}"; do
    printf '%s\n' "${entry%%|*}" >>"$lines_file"
done

# Candidates are "word<TAB>description"; only the words are compared.
raw=$(cd "$tmp/cwd" && KORV_TEST_PATH=$test_path LC_ALL=C fish --no-config -c '
    set -gx PATH (string split : $KORV_TEST_PATH)
    source $argv[1]
    while read -l line
        complete -C "$line"
        echo "@@end"
    end <$argv[2]' "$script" "$lines_file") || fail "fish exited with status $?"

declare -a got=()
block=
while IFS= read -r cand; do
    if [[ $cand == @@end ]]; then
        got+=("$(printf '%s' "$block" | cut -f1 | sorted)")
        block=
    else
        block+=$cand$'\n'
    fi
done <<<"$raw"

((${#got[@]} == ${#cases[@]})) || fail "fish answered ${#got[@]} of ${#cases[@]} lines"
for i in "${!cases[@]}"; do
    line=${cases[i]%%|*} expected=${cases[i]#*|}
    [[ ${got[i]-} == "$expected" ]] || fail "'$line': expected [$expected], got [${got[i]-}]"
done

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "fish completion OK (${#cases[@]} cases)"
