# Sourced by the checks in this folder: the option names of korvane, one per line.
#
# The names come from the program's own help, so the manual page and the completions are
# checked against what the program accepts. There is no stand-in list: a help that shows too
# few options is a failure, not a reason to check against something else.

# -? is accepted but hidden from the help.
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
# Returns 1, with a message, when the help cannot be had or lists fewer than 10 options.
korv_load_options()
{
    local exe=$1 help
    local -a from_help=()
    korv_options=()
    korv_options_source="$exe --help"
    if [[ ! -x $exe ]]; then
        echo "$exe is not an executable program"
        return 1
    fi
    if ! help=$(LC_ALL=C timeout 20 "$exe" --help </dev/null 2>/dev/null); then
        echo "$exe --help failed"
        return 1
    fi
    mapfile -t from_help < <(korv_options_from_help <<<"$help")
    if ((${#from_help[@]} < 10)); then
        echo "$exe --help lists ${#from_help[@]} option names, fewer than 10"
        return 1
    fi
    korv_options=("${from_help[@]}" "${korv_hidden_options[@]}")
}

# The -sb values in the help text on stdin: the extra lines under --sort-by, up to the next
# option, each "VALUE - description". Sorted (C collation), on one line.
korv_sort_values_from_help()
{
    sed -n '/--sort-by/,/--sort-direction/{/--sort-/d;s/^ \{10,\}\([a-z]\{1,\}\) - .*/\1/p;}' |
        LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# Fills korv_sort_values from the program's help, so that the completions' -sb values are
# checked against the values the program lists. Returns 1, with a message, when it lists none.
korv_load_sort_values()
{
    local exe=$1
    korv_sort_values=$(LC_ALL=C timeout 20 "$exe" --help </dev/null 2>/dev/null |
        korv_sort_values_from_help)
    if [[ -z $korv_sort_values ]]; then
        echo "$exe --help lists no -sb values"
        return 1
    fi
}
