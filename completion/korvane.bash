# bash completion for korvane                              -*- shell-script -*-
#
# Installed as .../bash-completion/completions/korvane, where the bash-completion
# package loads it on demand. Without that package, source this file from ~/.bashrc.
# zsh can use it through bashcompinit.

# The fixed values of an option, one per line; status 1 when the option takes no
# value. Options with a free-text value give no line.
_korvane_values()
{
    case ${1/#\//-} in
        -of | --out-format) printf '%s\n' s l f simple long full ;;
        -sb | --sort-by) printf '%s\n' name size dw da none ;;
        -sd | --sort-direction) printf '%s\n' a d ascending descending ;;
        -cs | --case-sensitive | -err | --show-errors | -husc | --highlight-str-cs | \
            -hs | --highlight-sh | -hl | --highlight-so) printf '%s\n' 1 0 ;;
        -lm | --limit) printf '%s\n' n none ;;
        -sl | --list-separator | -sdt | --dt-separator | -hus | --highlight-str | \
            -hus2 | --highlight-str2) ;;
        *) return 1 ;;
    esac
}

# Rebuilds words/cword from COMP_WORDS with "opt", "=", "value" joined into one word,
# as the program sees it. Bash splits at "=" because it is in COMP_WORDBREAKS; the
# line tells whether a space separated the pieces.
_korvane_join_words()
{
    local line=$COMP_LINE gap w i j=-1
    words=()
    cword=0
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        w=${COMP_WORDS[i]}
        gap=${line%%[![:space:]]*}
        line=${line#"$gap"}
        if ((j >= 0)) && [[ -z $gap && ($w == "=" || ${words[j]} == *=) ]]; then
            words[j]+=$w
        else
            words[++j]=$w
        fi
        line=${line#"$w"}
        ((i == COMP_CWORD)) && cword=$j
    done
}

# Names of the files (not directories) that the search would look at: the entries of
# the PATH directories, and of the current directory when -c is on the line.
_korvane_file_names()
{
    local prefix=$1 with_cwd=$2 dir f name restore
    local -a dirs
    local -A seen=()
    # A mask or a name with a directory part matches nothing.
    [[ $prefix == *[][*?/\\]* ]] && return
    restore=$(shopt -p nullglob)
    shopt -s nullglob
    IFS=: read -r -a dirs <<<"$PATH"
    [[ $with_cwd == 1 ]] && dirs=(. "${dirs[@]}")
    for dir in "${dirs[@]}"; do
        for f in "${dir:-/}"/"$prefix"*; do
            name=${f##*/}
            # A name in several directories is offered once.
            [[ -n ${seen[$name]-} || -d $f ]] && continue
            seen[$name]=1
            printf '%s\n' "$name"
        done
    done
    eval "$restore"
}

_korvane()
{
    local cur prev words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -n = || return
    else
        _korvane_join_words
        cur=${words[cword]}
        prev=${words[cword - 1]}
    fi

    local -a options=(
        -c --current-dir -ld --list-dirs -cs --case-sensitive -lm --limit
        -n --numbers -s --size-bytes -S --size -dw --date-write -da --date-access
        -u --summary -of --out-format -l --long -sl --list-separator
        -sdt --dt-separator -err --show-errors
        -sb --sort-by -sd --sort-direction
        -hus --highlight-str -hus2 --highlight-str2 -husc --highlight-str-cs
        -hn --highlight-none -hs --highlight-sh -hl --highlight-so
        --crc --md5 --sha1 --sha2
        -h --help '-?' -V --version -vs --version-short
    )
    local -a candidates=()
    local opt value word i stop=0 with_cwd=0
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --) stop=1 ;;
            -c | /c | --current-dir) with_cwd=1 ;;
        esac
    done

    if ((!stop)) && [[ $cur == [-/]*=* ]]; then
        # -opt=value in one argument.
        opt=${cur%%=*}
        value=${cur#*=}
        while IFS= read -r word; do
            [[ $word == "$value"* ]] && candidates+=("$opt=$word")
        done < <(_korvane_values "$opt")
    elif ((!stop)) && [[ $cur == -* ]]; then
        for word in "${options[@]}"; do
            [[ $word == "$cur"* ]] && candidates+=("$word")
        done
    elif ((!stop)) && [[ $prev == [-/]* && $prev != *=* ]] && _korvane_values "$prev" >/dev/null; then
        # The program takes the next argument as the value when it is not an option.
        while IFS= read -r word; do
            [[ $word == "$cur"* ]] && candidates+=("$word")
        done < <(_korvane_values "$prev")
    else
        cur=${cur#[\"\']}
        mapfile -t candidates < <(_korvane_file_names "$cur" "$with_cwd")
        # Quotes names with special characters, as for file names.
        type compopt &>/dev/null && compopt -o filenames 2>/dev/null
    fi

    # Readline replaces only the text after the last "=" when "=" breaks words.
    local keep=
    [[ $COMP_WORDBREAKS == *=* && $cur == *=* ]] && keep=${cur%"${cur##*=}"}
    COMPREPLY=()
    for word in "${candidates[@]}"; do
        COMPREPLY+=("${word#"$keep"}")
    done
}
complete -F _korvane korvane

# ex: filetype=sh
