#!/usr/bin/env bash
# Installs the Debian packages the build and every check need, only those that are missing.
#   build and unit tests: g++ cmake make libgtest-dev libbenchmark-dev libssl-dev zlib1g-dev
#   time zones and a collating locale for the date and sort tests: tzdata locales
#   manual page, completions and package checks: groff bash-completion zsh fish lintian
#     dpkg-dev (dpkg-shlibdeps) file, git (the commit time the package takes its stamps from)
#   descriptor traces of the safety tests: strace
#   the source layout check of .ci/run: clang-format
#   the latency file system the remote-listing tests and benchmarks mount: libfuse3-dev (found
#     with pkg-config), fuse3 (fusermount3); the ext2 image without entry types: e2fsprogs;
#     the btrfs image: btrfs-progs
# With arguments, those packages instead of the list (scripts/fuzz.sh asks for its compiler).
# As root it runs apt-get itself, as a user through sudo; without sudo it names what is missing
# and the command to run as root, and fails.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libbenchmark-dev libssl-dev zlib1g-dev
  tzdata locales groff bash-completion zsh fish lintian dpkg-dev file git strace
  clang-format libfuse3-dev fuse3 pkg-config e2fsprogs btrfs-progs)
[ $# -eq 0 ] || packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
install="apt-get update -q && apt-get install -y -q --no-install-recommends ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$0: missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    echo "  $install" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
