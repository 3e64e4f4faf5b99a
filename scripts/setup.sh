#!/usr/bin/env bash
# Installs missing packages, configures and builds one build tree.
# Usage: scripts/setup.sh <build-dir> [extra cmake arguments...]
# OV_TARGETS (space-separated) builds only those targets; OV_JOBS sets the parallel jobs
# (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:?build directory}"; shift

# A name counts as present when a package of that name is installed or an installed
# package provides it (a Node.js build that ships npm itself provides npm; installing
# Debian's npm beside it would replace that Node.js).
provided=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null |
    awk '/^ii/ { for (i = 2; i <= NF; ++i) { sub(/,$/, "", $i); if ($i !~ /^[(=<>]/ && $i !~ /\)$/) printf "%s ", $i } }') "
missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" && continue
    [[ "$provided" == *" $pkg "* ]] && continue
    missing+=("$pkg")
done < "$root/scripts/apt-packages.txt"
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Let ccache share objects between checkouts in different folders (CI clones afresh).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja "$@"
targets=()
for target in ${OV_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "${OV_JOBS:-$(nproc)}" "${targets[@]}"
