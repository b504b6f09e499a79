#!/bin/sh
# Times TOLVEN's LV2 with the Hard_Rock_Lead preset against Debian's guitarix gx_amp (tube amp,
# tone stack and cabinet), back to back and alternating, pinned to one core, and prints the ratio.
#
#   scripts/peer-bench.sh [BUILD_DIR] [ROUNDS] [SECONDS]
#
# BUILD_DIR (default build/test) must hold the LV2 bundle and tolven_lv2_timing; ROUNDS defaults to
# 3, SECONDS of audio per run to 30. PEER_CORE picks the core (default 2). Needs guitarix-lv2
# (scripts/install-deps.sh --peer) and taskset (util-linux).
set -eu
cd "$(dirname "$0")/.."
build=$(cd "${1:-build/test}" && pwd)
rounds="${2:-3}"
seconds="${3:-30}"
core="${PEER_CORE:-2}"

host="$build/bench/tolven_lv2_timing"
bundle_dir=$(find "$build/TOLVEN_artefacts" -maxdepth 3 -type d -name TOLVEN.lv2 | head -n 1)
[ -x "$host" ] || { echo "no $host: build the benchmarks with liblilv-dev installed" >&2; exit 2; }
[ -n "$bundle_dir" ] || { echo "no TOLVEN.lv2 under $build: build the plug-in" >&2; exit 2; }
[ -d /usr/lib/lv2/gx_amp.lv2 ] || { echo "no gx_amp: scripts/install-deps.sh --peer" >&2; exit 2; }

tolven_uri="https://tolven.orvane.invalid/plugins/tolven"
peer_uri="http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX"
preset="resources/data/Hard_Rock_Lead.xml"

# The plug-in installs its library below HOME on first start; keep that away from the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" LV2_PATH="$(dirname "$bundle_dir"):/usr/lib/lv2"

measure()
{
    value=$(taskset -c "$core" "$host" "$@" --seconds "$seconds" | sed -n 's/.* ns_per_sample=\([0-9.]*\).*/\1/p')
    [ -n "$value" ] || { echo "no timing for $1" >&2; exit 1; }
    echo "$value"
}

ratios=""
i=1
while [ "$i" -le "$rounds" ]; do
    t=$(measure "$tolven_uri" --juce-state "$preset")
    g=$(measure "$peer_uri")
    r=$(echo "$t $g" | awk '{ printf "%.2f", $1 / $2 }')
    echo "round $i: TOLVEN Hard_Rock_Lead ${t} ns/sample, gx_amp ${g} ns/sample, ratio $r"
    ratios="$ratios $r"
    i=$((i + 1))
done
echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { printf "median ratio %.2f over %d rounds (core %s)\n", v[int((NR + 1) / 2)], NR, "'"$core"'" }'
