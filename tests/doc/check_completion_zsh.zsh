#!/bin/zsh -f
# Drives the zsh completion in a real interactive zsh on a pseudo-terminal (zpty): types a
# command line, presses a key bound to a completion widget that runs _korvane with compadd
# wrapped so the matches zsh accepts for the word (after its own prefix matching) are
# recorded, and compares them. Usage: check_completion_zsh.zsh KORVANE_EXE COMPLETION_SCRIPT
emulate -L zsh
setopt err_return no_unset pipe_fail
exe=$1 script=$2
here=${0:A:h}
source $here/private_home.sh
tmp=$(mktemp -d)
trap 'zpty -d korv 2>/dev/null; rm -rf $tmp' EXIT
korv_private_home $tmp

failures=0
fail() { print -r -- "FAIL: $*"; (( failures++ )) || true }

zsh -n $script || { print -r -- "FAIL: syntax errors in $script"; exit 1 }
[[ ${script:t} == _korvane ]] || { print -r -- "FAIL: $script must be named _korvane"; exit 1 }
head -1 $script | grep -qx '#compdef korvane' || fail "$script does not start with #compdef korvane"

# The option names, from the program's help through the shared list reader.
korv_opts=("${(@f)$(bash -c 'source "$1"; korv_load_options "$2" >&2 || exit 1; printf "%s\n" "${korv_options[@]}"' \
    _ $here/options.sh $exe)}") || { print -r -- "FAIL: no option list from $exe"; exit 1 }
all_options=${(j: :)${(o)korv_opts}}
long_options=${(j: :)${(o)${(M)korv_opts:#--*}}}
# The -sb values the program's help lists, through the same reader.
sort_values=$(bash -c 'source "$1"; korv_load_sort_values "$2" >&2 || exit 1; printf "%s" "$korv_sort_values"' \
    _ $here/options.sh $exe) || { print -r -- "FAIL: no -sb values from $exe"; exit 1 }

# A PATH of two directories and a current directory, so mask completion is exact.
mkdir -p $tmp/d1/adir $tmp/d2 $tmp/cwd/alley $tmp/fpath
touch $tmp/d1/alpha $tmp/d1/alpine.sh $tmp/d1/beta $tmp/d2/alpha $tmp/d2/alps $tmp/cwd/alcove
cp $script $tmp/fpath/_korvane
test_path=$tmp/d1:$tmp/d2
out=$tmp/matches

# line | expected matches (sorted, C collation). After "=" zsh matches the value part only.
cases=(
    "korvane -sb=|da dw name none size"
    "korvane -sb=d|da dw"
    "korvane --sort-by=|da dw name none size"
    "korvane /sb=s|size"
    "korvane -sb |da dw name none size"
    # The values the program's help lists, whatever they are.
    "korvane -sb |$sort_values"
    "korvane -of |f full l long s simple"
    "korvane -of=|f full l long s simple"
    "korvane --out-format=l|l long"
    "korvane -sd |a ascending d descending"
    "korvane -sd=desc|descending"
    "korvane -cs=|0 1"
    "korvane --case-sensitive |0 1"
    "korvane -err=|0 1"
    "korvane --show-errors=1|1"
    "korvane -hs=|0 1"
    "korvane --highlight-sh |0 1"
    "korvane -hl |0 1"
    "korvane --highlight-so=|0 1"
    "korvane -husc=|0 1"
    "korvane --highlight-str-cs |0 1"
    "korvane -lm=|n none"
    "korvane -hus |"
    "korvane -sl=|"
    "korvane -n=|"
    "korvane --sh|--sha1 --sha2 --show-errors"
    "korvane --sha|--sha1 --sha2"
    "korvane -hu|-hus -hus2 -husc"
    "korvane -|$all_options"
    "korvane --|$long_options"
    "korvane -of -|$all_options"
    "korvane al|alpha alpine.sh alps"
    "korvane -n al|alpha alpine.sh alps"
    "korvane -sb=name al|alpha alpine.sh alps"
    "korvane -of= al|alpha alpine.sh alps"
    "korvane -c al|alcove alpha alpine.sh alps"
    "korvane --current-dir al|alcove alpha alpine.sh alps"
    "korvane be|beta"
    "korvane al*|"
    "korvane -- -|"
    "korvane -- -of |alpha alpine.sh alps beta"
    "korvane -- al|alpha alpine.sh alps"
)

zmodload zsh/zpty
# A system without pseudo-terminals (a chroot or a container without devpts) cannot run this
# check at all: it says why and skips (status 77), as the tests that need a terminal do.
if ! zpty -b korv zsh -f -i 2>/dev/null; then
    print "SKIP: this system gives no pseudo-terminal (zpty), which the check drives zsh on"
    exit 77
fi
zpty -w korv "PS1=''; PS2=''; export LC_ALL=C; cd ${(q)tmp}/cwd; fpath=(${(q)tmp}/fpath \$fpath)"
zpty -w korv "autoload -Uz _korvane; zmodload zsh/complete zsh/files"
# The widget: every compadd of _korvane also stores what it would add (-O) for the record.
zpty -w korv '_korv_capture() {
  local -a korv_matches
  local PATH='${(q)test_path}'
  compadd() { local -a m; builtin compadd -O m "$@"; korv_matches+=("${m[@]}"); builtin compadd "$@"; }
  _korvane
  unfunction compadd
  print -rl -- ${(ou)korv_matches} >'${(q)out}'.part
  mv -f '${(q)out}'.part '${(q)out}'
}'
zpty -w korv 'zle -C korv-capture complete-word _korv_capture; bindkey "^T" korv-capture'

for entry in $cases; do
    line=${entry%%|*} expected=${entry#*|}
    rm -f $out
    # Control-T runs the widget, Control-U clears the line for the next case.
    zpty -w -n korv "$line"$'\x14'
    for i in {1..400}; do [[ -e $out ]] && break; sleep 0.05; done
    if [[ ! -e $out ]]; then
        fail "'$line': the completion widget did not run"
        zpty -w -n korv $'\x15'
        continue
    fi
    actual=${(j: :)${(f)"$(<$out)"}}
    [[ $actual == $expected ]] || fail "'$line': expected [$expected], got [$actual]"
    zpty -w -n korv $'\x15'
done

(( failures == 0 )) || { print -r -- "$failures failure(s)"; exit 1 }
print -r -- "zsh completion OK (${#cases} cases)"
