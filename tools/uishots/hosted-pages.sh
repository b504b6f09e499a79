#!/bin/bash
# The four pages as a player sees them in the real hosts: the application on its first run (input
# muted, so with its bar) and the LV2 plug-in inside jalv, both on a private JACK dummy server.
# Each page is chosen by a real click on its page button; the four windows make one 2 x 2 picture.
# Run it on an X server of its own, for example:
#
#   xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" tools/uishots/hosted-pages.sh docs/ui \
#       build/<dir>/TOLVEN_artefacts/RelWithDebInfo/Standalone/TOLVEN \
#       build/<dir>/TOLVEN_artefacts/RelWithDebInfo/LV2/TOLVEN.lv2
#
# writes app-no-device-settings.png, app-pages.png, audio-settings-jack.png and lv2-jalv-pages.png. Every wait is bounded; the JACK server and the hosts
# run in process groups of their own, which the script ends.
set -u

out=$(realpath "$1") app=$(realpath "$2") bundle=$(realpath "$3")
uri="https://tolven.orvane.invalid/plugins/tolven"

work=$(mktemp -d "${TMPDIR:-/tmp}/tolven-pages.XXXXXX")
export HOME="$work/home" XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$HOME/Documents" "$HOME/Desktop" "$HOME/.lv2" "$XDG_CONFIG_HOME"
ln -s "$bundle" "$HOME/.lv2/TOLVEN.lv2"
export JACK_DEFAULT_SERVER="tolven-pages-$$-$RANDOM" JACK_NO_START_SERVER=1

jack_pid="" host_pid=""

. "$(dirname "$0")/../../tests/e2e/ProcessSupport.sh"

cleanup() {
    [ -n "$host_pid" ] && end_group "$host_pid"
    [ -n "$jack_pid" ] && end_group "$jack_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# With no sound card and no JACK server the application's bar offers SETTINGS; its overlay opens on a
# driver already chosen, with the device lists in sight.
setsid "$app" >"$work/host.log" 2>&1 &
host_pid=$!
find_app() { window=$(timeout 10 xdotool search --onlyvisible --name '^TOLVEN$' | head -1); [ -n "$window" ]; }
wait_for 90 find_app || { tail -20 "$work/host.log"; echo "no application window" >&2; exit 1; }
sleep 2
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
timeout 10 xdotool mousemove $((X + WIDTH - 3 - 60)) $((Y + 3 + 13)) sleep 0.3 click 1 sleep 1
timeout 10 xdotool mousemove $((X + WIDTH + 50)) $((Y + HEIGHT + 50)) sleep 1
timeout 30 import -window "$window" "$out/app-no-device-settings.png" && echo "wrote $out/app-no-device-settings.png"
end_group "$host_pid"; host_pid=""
rm -rf "$XDG_CONFIG_HOME"; mkdir -p "$XDG_CONFIG_HOME"

setsid jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
jack_pid=$!
wait_for 20 timeout 10 jack_lsp || { cat "$work/jackd.log"; echo "JACK server did not start" >&2; exit 1; }

# shoot NAME_PATTERN PICTURE COMMAND...: starts the host, clicks each page button in turn and puts
# the four windows together.
shoot() {
    local pattern=$1 picture=$2; shift 2
    setsid "$@" >"$work/host.log" 2>&1 &
    host_pid=$!
    local window=""
    find_window() { window=$(timeout 10 xdotool search --onlyvisible --name "$pattern" | head -1); [ -n "$window" ]; }
    wait_for 90 find_window || { tail -20 "$work/host.log"; echo "no window for $pattern" >&2; return 1; }
    sleep 3

    local WIDTH=0 HEIGHT=0 X=0 Y=0
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
    # The editor (910 x 700) sits at the bottom of the window, below the application's bar. Its page
    # buttons: 45 pixels square from x 359, 49 apart, at y 589.
    local top=$((HEIGHT - 700)) page
    for page in 0 1 2 3; do
        timeout 10 xdotool mousemove $((X + 359 + 49 * page + 22)) $((Y + top + 589 + 22)) sleep 0.3 click 1 sleep 1
        # Away from the buttons, so no tooltip shows in the picture.
        timeout 10 xdotool mousemove $((X + WIDTH + 50)) $((Y + HEIGHT + 50)) sleep 1
        timeout 30 import -window "$window" "$work/page-$page.png" || return 1
    done
    end_group "$host_pid"; host_pid=""
    montage "$work/page-0.png" "$work/page-1.png" "$work/page-2.png" "$work/page-3.png" \
        -tile 2x2 -geometry +0+0 "$out/$picture" && echo "wrote $out/$picture"
}

shoot '^TOLVEN$' app-pages.png "$app" || exit 1

# The audio settings on the JACK device that the application opened by itself: the top bar's gear
# (at 811, 55 of the window with its bar).
setsid "$app" >"$work/host.log" 2>&1 &
host_pid=$!
wait_for 90 find_app || { tail -20 "$work/host.log"; echo "no application window" >&2; exit 1; }
sleep 2
eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
timeout 10 xdotool mousemove $((X + 811)) $((Y + 55)) sleep 0.3 click 1 sleep 1
timeout 10 xdotool mousemove $((X + WIDTH + 50)) $((Y + HEIGHT + 50)) sleep 1
timeout 30 import -window "$window" "$out/audio-settings-jack.png" && echo "wrote $out/audio-settings-jack.png"
end_group "$host_pid"; host_pid=""
shoot 'TOLVEN' lv2-jalv-pages.png jalv.gtk3 --no-menu "$uri" || exit 1
