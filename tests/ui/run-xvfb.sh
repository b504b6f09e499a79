#!/bin/sh
# Runs a user-interface test program on its own X server of the given screen size (for example
# 2560x1600), with the fresh HOME and fixed time zone of every test.
set -eu
screen=$1
shift
exec xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" "$(dirname "$0")/../run-isolated.sh" "$@"
