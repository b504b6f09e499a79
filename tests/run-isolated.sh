#!/bin/sh
# Runs one test program with a fresh temporary HOME and a fixed time zone, then removes the HOME.
set -eu
home=$(mktemp -d "${TMPDIR:-/tmp}/tolven-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/Documents" "$home/Desktop"
HOME="$home" TZ="${TOLVEN_TEST_TZ:-Europe/Berlin}" XDG_CONFIG_HOME="$home/.config" "$@"
