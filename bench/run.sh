#!/usr/bin/env bash
# Builds korvane and runs the whole-program comparison; extra arguments go to compare.py (for
# example --only cliff,limits or --quick; --help lists the groups of cases).
# Installs what the comparison calls: python3, fdfind (a peer), hyperfine (start-up cases),
# GNU time (peak memory), strace (system calls counted). The limit programs need libssl-dev and
# cmake, which scripts/build.sh installs with everything the build needs; compare.py builds them
# in build-bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
need=()
command -v python3 >/dev/null || need+=(python3)
command -v fdfind >/dev/null || need+=(fd-find)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v strace >/dev/null || need+=(strace)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
python3 bench/compare.py "$@"
