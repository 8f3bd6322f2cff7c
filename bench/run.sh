#!/usr/bin/env bash
# Builds korvane and runs the whole-program comparison; extra arguments go to compare.py.
# Installs what the comparison calls: python3, fdfind (a peer) and hyperfine (start-up cases).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
need=()
command -v python3 >/dev/null || need+=(python3)
command -v fdfind >/dev/null || need+=(fd-find)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
python3 bench/compare.py "$@"
