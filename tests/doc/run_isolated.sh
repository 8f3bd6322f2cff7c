#!/bin/bash
# Runs one check of this folder with HOME, the XDG base directories and TMPDIR pointing into a
# fresh directory, and fails when the check leaves anything there: a check writes only inside
# its own temporary directory, which it removes (tools it starts get a home of their own there,
# private_home.sh). What a tool writes into the home it is given would otherwise have gone into
# the home of whoever runs the suite.
# Usage: run_isolated.sh COMMAND [ARG...]
set -u
box=$(mktemp -d) || { echo "FAIL: no temporary directory"; exit 1; }
trap 'rm -rf "$box"' EXIT
places=(home config data cache state runtime tmp)
for place in "${places[@]}"; do mkdir -m 0700 "$box/$place" || exit 1; done

HOME=$box/home XDG_CONFIG_HOME=$box/config XDG_DATA_HOME=$box/data XDG_CACHE_HOME=$box/cache \
    XDG_STATE_HOME=$box/state XDG_RUNTIME_DIR=$box/runtime TMPDIR=$box/tmp "$@"
status=$?

left=$(cd "$box" && find "${places[@]}" -mindepth 1 | LC_ALL=C sort)
if [[ -n $left ]]; then
    echo "FAIL: the check wrote outside its own temporary directory, or left it behind:"
    sed 's/^/  /' <<<"$left"
    ((status != 0)) || status=1
fi
exit "$status"
