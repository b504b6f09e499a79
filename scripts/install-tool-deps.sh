#!/bin/sh
# Installs what the Python data tools in tools/ampmodel, tools/ampparity and tools/cabinets need (Debian's numpy,
# scipy, matplotlib and torch, seen by /usr/bin/python3). Building and testing TOLVEN does not
# need them: the generated files are committed under resources/data and tests/data.
set -eu
packages="python3-numpy python3-scipy python3-matplotlib python3-torch"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
fi
