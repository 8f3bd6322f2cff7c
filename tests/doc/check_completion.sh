#!/bin/bash
# Drives the bash completion as bash would: sets COMP_WORDS, COMP_CWORD, COMP_LINE
# and COMP_POINT for a command line, calls _korvane and compares COMPREPLY. Runs
# once on plain bash and once more with the bash-completion package, which must be
# installed (scripts/deps.sh installs it).
# Usage: check_completion.sh KORVANE_EXE COMPLETION_SCRIPT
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

bash -n "$script" || { echo "FAIL: syntax errors in $script"; exit 1; }
korv_load_options "$exe" || failures=$((failures + 1))
echo "options from $korv_options_source"
korv_load_sort_values "$exe" || failures=$((failures + 1))

# A PATH of two directories and a current directory, so mask completion is exact.
mkdir -p "$tmp/d1/adir" "$tmp/d2" "$tmp/cwd/alley"
test_path="$tmp/d1:$tmp/d2"
touch "$tmp/d1/alpha" "$tmp/d1/alpine.sh" "$tmp/d1/beta" "$tmp/d2/alpha" "$tmp/d2/alps" "$tmp/cwd/alcove"

# Splits a line into COMP_WORDS as bash does: at blanks, and around "=" while "=" is
# in COMP_WORDBREAKS (mode split) or not (mode whole). A trailing blank starts an
# empty word.
set_words()
{
    local line=$1 mode=$2 token
    COMP_WORDS=()
    for token in $line; do
        if [[ $mode == split && $token == *=* ]]; then
            while [[ $token == *=* ]]; do
                [[ -n ${token%%=*} ]] && COMP_WORDS+=("${token%%=*}")
                COMP_WORDS+=("=")
                token=${token#*=}
            done
            [[ -n $token ]] && COMP_WORDS+=("$token")
        else
            COMP_WORDS+=("$token")
        fi
    done
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
}

# complete LINE MODE: the sorted replies for LINE with the cursor at its end.
complete_line()
{
    local saved=$COMP_WORDBREAKS
    [[ $2 == whole ]] && COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
    set -f
    set_words "$1" "$2"
    set +f
    COMPREPLY=()
    PATH=$test_path _korvane
    COMP_WORDBREAKS=$saved
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

all_options=$(printf '%s\n' "${korv_options[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
long_options=$(printf '%s\n' "${korv_options[@]}" | grep -- '^--' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')

# line | how bash split it | expected replies (sorted, C collation)
cases=(
    "korvane -sb=|split|da dw name none size"
    "korvane -sb=|whole|-sb=da -sb=dw -sb=name -sb=none -sb=size"
    "korvane -sb=d|split|da dw"
    "korvane -sb=d|whole|-sb=da -sb=dw"
    "korvane --sort-by=|split|da dw name none size"
    "korvane /sb=s|split|size"
    "korvane -sb |split|da dw name none size"
    # The values the program's help lists, whatever they are.
    "korvane -sb |split|$korv_sort_values"
    "korvane --sort-by=|split|$korv_sort_values"
    "korvane -of |split|f full l long s simple"
    "korvane -of=|split|f full l long s simple"
    "korvane --out-format=l|split|l long"
    "korvane -sd |split|a ascending d descending"
    "korvane -sd=desc|split|descending"
    "korvane -cs=|split|0 1"
    "korvane --case-sensitive |split|0 1"
    "korvane -err=|split|0 1"
    "korvane --show-errors=1|split|1"
    "korvane -hs=|split|0 1"
    "korvane --highlight-sh |split|0 1"
    "korvane -hl |split|0 1"
    "korvane --highlight-so=|split|0 1"
    "korvane -husc=|split|0 1"
    "korvane --highlight-str-cs |split|0 1"
    "korvane -lm=|split|n none"
    "korvane -hus |split|"
    "korvane -sl=|split|"
    "korvane -n=|split|"
    "korvane --sh|split|--sha1 --sha2 --show-errors"
    "korvane --sha|split|--sha1 --sha2"
    "korvane -hu|split|-hus -hus2 -husc"
    "korvane -|split|$all_options"
    "korvane --|split|$long_options"
    "korvane -of -|split|$all_options"
    "korvane al|split|alpha alpine.sh alps"
    "korvane -n al|split|alpha alpine.sh alps"
    "korvane -sb=name al|split|alpha alpine.sh alps"
    "korvane -of= al|split|alpha alpine.sh alps"
    "korvane -c al|split|alcove alpha alpine.sh alps"
    "korvane --current-dir al|split|alcove alpha alpine.sh alps"
    "korvane be|split|beta"
    "korvane al*|split|"
    "korvane -- -|split|"
    "korvane -- -of |split|alpha alpine.sh alps beta"
    "korvane -- al|split|alpha alpine.sh alps"
)

run_cases()
{
    local mode_name=$1 entry line how expected actual
    complete -p korvane 2>/dev/null | grep -q -- '-F _korvane' ||
        fail "$mode_name: korvane is not bound to _korvane"
    for entry in "${cases[@]}"; do
        IFS='|' read -r line how expected <<<"$entry"
        actual=$(cd "$tmp/cwd" && complete_line "$line" "$how")
        [[ $actual == "$expected" ]] ||
            fail "$mode_name: '$line' ($how): expected [$expected], got [$actual]"
    done
}

# Plain bash, as on a machine without the bash-completion package.
(
    source "$script"
    declare -F _init_completion >/dev/null && fail "plain bash: _init_completion is defined"
    run_cases "plain bash"
    exit $((failures > 0))
) || failures=$((failures + 1))

# KORV_BASH_COMPLETION: another path, for the check of this check.
bash_completion=${KORV_BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
if [[ -r $bash_completion ]]; then
    (
        source "$bash_completion"
        declare -F _init_completion >/dev/null || fail "bash-completion: no _init_completion"
        source "$script"
        run_cases "bash-completion"
        exit $((failures > 0))
    ) || failures=$((failures + 1))
else
    fail "$bash_completion is missing: the bash-completion package is not installed"
fi

((failures == 0)) || { echo "$failures failure group(s)"; exit 1; }
echo "completion OK (${#cases[@]} cases)"
