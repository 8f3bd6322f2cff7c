#!/usr/bin/env bash
# Installs the Debian packages the build and every check need, only those that are missing.
#   build and unit tests: g++ cmake make libgtest-dev libbenchmark-dev libssl-dev zlib1g-dev
#   time zones and a collating locale for the date and sort tests: tzdata locales
#   manual page, completions and package checks: groff bash-completion zsh fish lintian
#     dpkg-dev (dpkg-shlibdeps) file, git (the commit time the package takes its stamps from)
#   descriptor traces of the safety tests: strace
#   the source layout check of .ci/run: clang-format
#   the latency file system the remote-listing tests and benchmarks mount: libfuse3-dev (found
#     with pkg-config), fuse3 (fusermount3); the ext2 image without entry types: e2fsprogs
set -euo pipefail
packages=(g++ cmake make libgtest-dev libbenchmark-dev libssl-dev zlib1g-dev
  tzdata locales groff bash-completion zsh fish lintian dpkg-dev file git strace
  clang-format libfuse3-dev fuse3 pkg-config e2fsprogs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
