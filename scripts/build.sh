#!/usr/bin/env bash
# Installs what is missing, then configures and builds in build/: everything (the program, its
# tests and checks), or with arguments only those targets (scripts/build.sh korvane: the
# program alone, so that a first search need not wait for the tests to build).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build --preset release -j "$(nproc)" "${targets[@]}"
