#!/usr/bin/env bash
# Builds korvane and runs the whole-program comparison; extra arguments go to compare.py.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
command -v python3 >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo;
  $sudo apt-get update -q && $sudo apt-get install -y -q python3; }
python3 bench/compare.py "$@"
