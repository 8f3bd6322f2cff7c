# Sourced by the checks in this folder: the option names of korvane, one per line.
#
# The names come from the program's own help, so the manual page and the completion
# are checked against what the program accepts. While the program cannot show its
# help yet, the list below stands in; once it can, the list must agree with it, so
# a stale copy is noticed.

# The options as registered, in help order. -? is hidden from the help.
korv_known_options=(
    -c --current-dir -ld --list-dirs -cs --case-sensitive -lm --limit
    -n --numbers -s --size-bytes -S --size -dw --date-write -da --date-access
    -u --summary -of --out-format -l --long -sl --list-separator
    -sdt --dt-separator -err --show-errors
    -sb --sort-by -sd --sort-direction
    -hus --highlight-str -hus2 --highlight-str2 -husc --highlight-str-cs
    -hn --highlight-none -hs --highlight-sh -hl --highlight-so
    --crc --md5 --sha1 --sha2
    -h --help -V --version -vs --version-short
)
korv_hidden_options=('-?')

# Option names in the help text on stdin. Option lines start within the first ten
# columns; description continuations and extra lines are indented further. The short
# form is padded after its comma, so spaces may stand between it and the long form.
korv_options_from_help()
{
    sed -n 's/^ \{2,9\}\(-[^ ,]*\(, *--[^ ]*\)\{0,1\}\).*/\1/p' |
        sed 's/, */\n/' | sed 's/\[\{0,1\}=.*$//'
}

# Fills korv_options (the help's names plus the hidden ones) and korv_options_source.
# Returns 1, with a message, when the help and the list above disagree.
korv_load_options()
{
    local exe=$1 help
    local -a from_help=()
    if [[ -x $exe ]] && help=$(LC_ALL=C timeout 20 "$exe" --help </dev/null 2>/dev/null); then
        mapfile -t from_help < <(korv_options_from_help <<<"$help")
    fi
    # A stub or half-written program prints no option list worth comparing.
    if ((${#from_help[@]} < 10)); then
        korv_options=("${korv_known_options[@]}" "${korv_hidden_options[@]}")
        korv_options_source="the list in tests/doc/options.sh ($exe --help shows no options yet)"
        return 0
    fi
    korv_options=("${from_help[@]}" "${korv_hidden_options[@]}")
    korv_options_source="$exe --help"
    local a b
    a=$(printf '%s\n' "${from_help[@]}" | LC_ALL=C sort)
    b=$(printf '%s\n' "${korv_known_options[@]}" | LC_ALL=C sort)
    if [[ $a != "$b" ]]; then
        echo "The help of $exe and the option list in tests/doc/options.sh differ:"
        diff <(echo "$b") <(echo "$a") | sed -n 's/^</  only in the list:/p; s/^>/  only in the help:/p'
        return 1
    fi
}
