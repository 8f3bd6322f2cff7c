#!/usr/bin/env bash
# Runs a command (by default the release suite) as a system that refuses what some tests need
# would: no pseudo-terminals (an empty /dev/pts), no sysfs, and new namespaces and mounts
# refused, as in a chroot or an unprivileged container. Every test must then pass or skip with
# its reason. Needs root (for the mount namespace that hides /dev/pts and /sys).
#   scripts/refusing.sh [COMMAND...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- ctest --preset release
mkdir -p build
gcc -O2 -Wall -Werror -o build/refusing scripts/refusing.c
exec unshare -m sh -c 'mount -t tmpfs none /dev/pts && umount -l /sys && exec build/refusing "$@"' \
  refusing "$@"
