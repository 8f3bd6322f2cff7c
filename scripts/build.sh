#!/usr/bin/env bash
# Installs what is missing, then configures and builds korvane and its tests in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
