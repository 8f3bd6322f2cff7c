#!/bin/bash
# The program as shipped loads the C library and nothing else: libstdc++ and libgcc are linked
# in, and nothing it calls comes from the math library, which --as-needed then leaves out (a
# mapping, its relocations and a dozen page faults at every start). Beside the C library only
# the dynamic loader the program names as its interpreter may be needed. The check is first
# shown to reject a program that needs the math library.
# Usage: check_libraries.sh KORVANE_EXE CXX_COMPILER
set -u
exe=$1 cxx=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# unexpected_libraries EXE: the shared libraries EXE needs that are neither the C library nor
# its own dynamic loader, one a line; fails when it cannot be read or needs no C library.
unexpected_libraries() {
    local needed interp
    needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p') ||
        return 1
    interp=$(readelf -l "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
    grep -qx 'libc\.so\.6' <<<"$needed" || { echo "(no libc.so.6)"; return 0; }
    grep -vx -e 'libc\.so\.6' -e "$(basename "${interp:-none}")" <<<"$needed"
    return 0
}

cat >"$tmp/uses-libm.cpp" <<'CPP'
#include <cmath>
int main(int argc, char**) { return int(std::log2(argc * 3.7)); }
CPP
"$cxx" -O0 -o "$tmp/uses-libm" "$tmp/uses-libm.cpp" -lm || { echo "FAIL: cannot build the probe"; exit 1; }
if [[ $(unexpected_libraries "$tmp/uses-libm") != *libm.so* ]]; then
    echo "FAIL: the check does not see the math library a program needs"
    exit 1
fi

[[ -x $exe ]] || { echo "FAIL: $exe is not a program"; exit 1; }
extra=$(unexpected_libraries "$exe") || { echo "FAIL: readelf cannot read $exe"; exit 1; }
if [[ -n $extra ]]; then
    echo "FAIL: $exe needs more than the C library:"
    nm -D --undefined-only "$exe" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u >"$tmp/wanted"
    while read -r lib; do
        path=$(ldd "$exe" | awk -v lib="$lib" '$1 == lib { print $3 }')
        echo "  $lib ($path), for:"
        if [[ -n $path ]]; then
            nm -D --defined-only "$path" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u |
                comm -12 - "$tmp/wanted" | sed 's/^/    /'
        fi
    done <<<"$extra"
    exit 1
fi
echo "ok: $exe needs $(readelf -d "$exe" | grep -c '(NEEDED)') libraries, the C library and its loader"
