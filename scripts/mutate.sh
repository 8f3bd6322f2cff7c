#!/usr/bin/env bash
# Plants each fault of scripts/mutations.txt, one at a time, in a scratch copy of the tree,
# rebuilds it and runs the whole suite: a fault the suite does not notice is reported SURVIVED.
# Slow (one rebuild per fault), so not part of .ci/run; run it before changing guarded code.
#
#   scripts/mutate.sh [NAME...]     only the faults with these names
#   MUTATE_JOBS=N                   parallel build and test jobs (default 8)
#   MUTATE_KEEP=1                   keep the scratch copy and print where it is
#
# Exit status: 0 when every fault applied was killed, 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
list="$root/scripts/mutations.txt"
jobs=${MUTATE_JOBS:-8}

scratch=$(mktemp -d /tmp/korvane-mutate-XXXXXX)
cleanup() {
  if [[ ${MUTATE_KEEP:-} == 1 ]]; then echo "scratch copy kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

tar -C "$root" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . |
  tar -C "$scratch" -xf -
cmake -S "$scratch" --preset release >/dev/null

# A fault is one or more lines "name<TAB>file<TAB>text to find<TAB>replacement" with the same
# name, applied in order; each replaces the first occurrence of its text, taken literally.
names=()
declare -A edits=()
while IFS= read -r line || [[ -n $line ]]; do
  [[ -z $line || $line == \#* ]] && continue
  IFS=$'\t' read -r name _ <<<"$line"
  if [[ -z ${edits[$name]+set} ]]; then
    names+=("$name")
    edits[$name]=""
  fi
  edits[$name]+="$line"$'\n'
done <"$list"

wanted=("$@")
is_wanted() {
  ((${#wanted[@]} == 0)) && return 0
  local w
  for w in "${wanted[@]}"; do [[ $w == "$1" ]] && return 0; done
  return 1
}

# Writes the faulty files into the scratch copy; fails when a text is not found.
apply() {
  local line name file find repl content
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    IFS=$'\t' read -r name file find repl <<<"$line"
    IFS= read -r -d '' content <"$scratch/$file" || true
    [[ $content == *"$find"* ]] || return 1
    printf '%s' "${content/"$find"/"$repl"}" >"$scratch/$file"
  done <<<"$1"
}

restore() {
  local line name file rest
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    IFS=$'\t' read -r name file rest <<<"$line"
    # A fresh time stamp, so that the build takes the file again.
    cp "$root/$file" "$scratch/$file"
  done <<<"$1"
}

killed=0 survived=0 skipped=0 broken=0
for name in "${names[@]}"; do
  is_wanted "$name" || continue
  fault=${edits[$name]}
  if ! apply "$fault"; then
    restore "$fault"
    printf '%-32s not applicable (text not found)\n' "$name"
    skipped=$((skipped + 1))
    continue
  fi
  if ! cmake --build "$scratch/build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    printf '%-32s build failed (see the fault text)\n' "$name"
    broken=$((broken + 1))
  elif (cd "$scratch" && ctest --preset release -j "$jobs" >"$scratch/test.log" 2>&1); then
    printf '%-32s SURVIVED\n' "$name"
    survived=$((survived + 1))
  else
    # awk reads to the end: a reader that stops early would end the run through pipefail.
    by=$(sed -n '/The following tests FAILED:/,$p' "$scratch/test.log" |
      sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' | awk 'NR <= 3' | paste -sd ' ' -)
    printf '%-32s killed (%s)\n' "$name" "$by"
    killed=$((killed + 1))
  fi
  restore "$fault"
done
# Leaves the scratch build matching the tree again, for a kept copy.
cmake --build "$scratch/build" -j "$jobs" >/dev/null 2>&1 || true

echo "Faults: $((killed + survived + skipped + broken)), killed: $killed, survived: $survived," \
  "not applicable: $skipped, not building: $broken"
((survived == 0 && skipped == 0 && broken == 0))
