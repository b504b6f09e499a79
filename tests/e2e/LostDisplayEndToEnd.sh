#!/bin/bash
# The real application loses its X server: the test starts an Xvfb of its own, runs the application
# on it, changes the sound over OSC and then ends the X server under the application, once killed
# outright (a display that dies) and once with SIGTERM (a logout that ends the server before the
# windows close). Each time the application must store its settings before it ends: on a first run
# the settings file appears, later runs keep every change made since they started.
#
#   LostDisplayEndToEnd.sh APP QUERY PORT_FREE
#
# No audio device is needed (the application runs without one). Every wait is bounded; the X
# server and the application live in their own process groups, which the script ends itself.
set -u

app=$1 query=$2 port_free=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/tolven-lost-display.XXXXXX")
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$HOME/Documents" "$HOME/Desktop" "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/TOLVEN.settings"
# No JACK server is started on the application's behalf.
export JACK_DEFAULT_SERVER="tolven-lost-display-$$-$RANDOM" JACK_NO_START_SERVER=1
unset DISPLAY

xvfb_pid="" app_pid="" failures=0 run=0

. "$(dirname "$0")/ProcessSupport.sh"

cleanup() {
    [ -n "$app_pid" ] && end_group "$app_pid"
    [ -n "$xvfb_pid" ] && end_group "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Starts a private X server on the first free display number it finds itself and sets DISPLAY.
start_xvfb() {
    rm -f "$work/display"
    setsid Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if ! wait_for 20 grep -q '[0-9]' "$work/display"; then
        cat "$work/xvfb.log"; fail "Xvfb did not start"; exit 1
    fi
    export DISPLAY=":$(tr -dc '0-9' <"$work/display")"
    log "private X server on $DISPLAY (process $xvfb_pid)"
}


start_app() {
    run=$((run + 1))
    # OSC messages must reach this application: wait until no other program holds the port.
    wait_for 60 "$port_free" 9093 || { fail "run $run: UDP port 9093 stays taken by another program"; return 1; }
    setsid "$app" >"$work/app-$run.log" 2>&1 &
    app_pid=$!
    if ! wait_for 90 has_window; then
        fail "run $run: no window"; tail -20 "$work/app-$run.log"; return 1
    fi
}

# Ends the X server with the given signal; true when the application then ended by itself with
# status 0.
lose_display() {
    local signal=$1
    log "run $run: SIG$signal to the X server"
    kill "-$signal" "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    if ! wait_for 30 bash -c "! kill -0 $app_pid"; then
        fail "run $run: still running 30 s after its display went away"
        end_group "$app_pid"; app_pid=""; return 1
    fi
    wait "$app_pid"; local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { fail "run $run: exit status $status"; tail -20 "$work/app-$run.log"; return 1; }
}

key() { "$query" "$settings" "$1"; }
param_is() { awk -v v="$("$query" "$settings" param "$1")" -v w="$2" 'BEGIN { exit !(v != "" && v + 0 == w + 0) }'; }
state_is_stored() { "$query" "$settings" state >/dev/null; }
# "/TOLVEN/tuner" toggles the tuner page, whose state is the parameter fxVisible (0 while shown).
# The page shows in the window once the application has taken the message: wait for the window's
# picture to change.
window_picture() { timeout 10 import -window "$(window_id)" rgb:- 2>/dev/null | md5sum; }
picture_differs() { [ "$(window_picture)" != "$1" ]; }
# True when the window looks the same twice half a second apart: it has finished painting.
picture_settled() { local first; first=$(window_picture); sleep 0.5; ! picture_differs "$first"; }
osc() {
    local before
    wait_for 20 picture_settled || log "the window kept changing"
    before=$(window_picture)
    timeout 5 oscsend 127.0.0.1 9093 "$1"
    wait_for 20 picture_differs "$before" || log "the window did not change after $1"
}

# 1. First run: no settings file. The tuner page is shown over OSC, then the display dies.
log "first run, display killed"
start_xvfb
start_app || exit 1
check "no settings file yet" test ! -e "$settings"
osc /TOLVEN/tuner
lose_display KILL
check "the settings file was written" test -s "$settings"
check "the processor state is stored" state_is_stored
check "the page chosen over OSC is stored" param_is fxVisible 0
check "the input mute is stored" test "$(key shouldMuteInput)" = 1
check "the device setup is stored" grep -q 'name="audioSetup"' "$settings"
check "the window position is stored" test -n "$(key windowX)" -a -n "$(key windowY)"

# 2. The next run starts from what was stored (the tuner page), leaves it over OSC, and its X
#    server is ended as a logout ends it.
log "second run, display ended"
start_xvfb
start_app || exit 1
osc /TOLVEN/tuner
lose_display TERM
check "the change of the second run is stored" param_is fxVisible 1
check "the input mute is still stored" test "$(key shouldMuteInput)" = 1

log "$failures failure(s)"
[ "$failures" -eq 0 ]
