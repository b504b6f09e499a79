#!/bin/sh
# Checks that a plug-in binary exports its entry points and nothing else.
# Usage: check-plugin-exports.sh <shared object> <entry point>...
set -eu
binary=$1
shift
[ -f "$binary" ] || { echo "no such file: $binary"; exit 1; }

# Symbols the linker itself defines in every shared object.
linker_symbols="_init _fini _edata _end __bss_start"

exports=$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort -u)
status=0
for entry in "$@"; do
    if ! printf '%s\n' "$exports" | grep -qx "$entry"; then
        echo "missing entry point: $entry"
        status=1
    fi
done

unexpected=$(printf '%s\n' "$exports" | while read -r symbol; do
    [ -n "$symbol" ] || continue
    case " $* $linker_symbols " in *" $symbol "*) ;; *) echo "$symbol" ;; esac
done)
if [ -n "$unexpected" ]; then
    echo "$(printf '%s\n' "$unexpected" | wc -l) symbols exported beyond the entry points, for example:"
    printf '%s\n' "$unexpected" | head -n 20
    status=1
fi
exit $status
