#!/bin/sh
# Installs what building, running and testing TOLVEN needs on Debian 12. Safe to run again.
# With --generators it also installs what the resource generators in tools/ need: fonts and font
# tools, and Debian's numpy, scipy, matplotlib and torch for the amplifier, parity and cabinet
# tools (seen by /usr/bin/python3), python3-markdown for the user-guide page, and ffmpeg,
# sndfile-programs and python3-mutagen for the WAV files of other tools the tests read. The generated
# files are committed, so building and testing never need these. With --peer it also installs
# Debian's guitarix LV2 plug-ins, the peer that scripts/peer-bench.sh compares against.
set -eu
packages="build-essential cmake ninja-build ccache pkg-config patch
  juce-modules-source nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev
  libfftw3-dev liblilv-dev lv2-dev lilv-utils jalv jackd2 liblo-tools xvfb xauth xdotool imagemagick
  clang-14 libclang-rt-14-dev"
if [ "${1:-}" = "--generators" ]; then
    packages="$packages python3-fonttools python3-fontforge fonts-league-spartan fonts-open-sans
      python3-numpy python3-scipy python3-matplotlib python3-torch python3-markdown
      ffmpeg sndfile-programs python3-mutagen"
fi
if [ "${1:-}" = "--peer" ]; then
    packages="$packages guitarix-lv2"
fi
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
