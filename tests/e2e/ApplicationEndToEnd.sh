#!/bin/bash
# The real application under Xvfb (run this script through xvfb-run) with a private JACK dummy
# server: first run without any settings, the muted input and its unmute button, a parameter
# changed over OSC kept across SIGTERM and a restart, a corrupt settings file and one whose stored
# state the framework could not decode, a stored state this version cannot read, a quit request
# after the bar's SETTINGS, and JACK chosen by clicking in the window's audio settings.
#
#   ApplicationEndToEnd.sh APP PROBE QUERY PORT_FREE [SCREENSHOT.png]
#
# Every wait is bounded; the JACK server and each run of the application live in their own
# process groups, which the script ends itself.
set -u

app=$1 probe=$2 query=$3 port_free=$4 screenshot=${5:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/tolven-e2e.XXXXXX")
export HOME="$work/home"
# Deliberately not ~/.config: the settings must follow XDG_CONFIG_HOME.
export XDG_CONFIG_HOME="$work/xdg"
mkdir -p "$HOME/Documents" "$HOME/Desktop" "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/TOLVEN.settings"
export JACK_DEFAULT_SERVER="tolven-e2e-$$-$RANDOM" JACK_NO_START_SERVER=1

jack_pid="" app_pid="" failures=0 run=0

. "$(dirname "$0")/ProcessSupport.sh"

cleanup() {
    [ -n "$app_pid" ] && end_group "$app_pid"
    [ -n "$jack_pid" ] && end_group "$jack_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

start_jack() {
    setsid jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    wait_for 20 timeout 10 jack_lsp || { cat "$work/jackd.log"; fail "JACK server did not start"; exit 1; }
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
    window=$(window_id)
}

has_ports() {
    local ports
    ports=$(timeout 10 jack_lsp) && grep -qx 'TOLVEN:in_1' <<<"$ports" && grep -qx 'TOLVEN:out_2' <<<"$ports"
}

# Quits the running application by SIGTERM (or the signal given); true when it ended by itself with
# status 0.
stop_app() {
    local signal=${1:-TERM}
    kill "-$signal" "$app_pid"
    if ! wait_for 30 bash -c "! kill -0 $app_pid"; then
        fail "run $run: still running 30 s after SIG$signal"
        end_group "$app_pid"; app_pid=""; return 1
    fi
    wait "$app_pid"; local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { fail "run $run: exit status $status"; tail -20 "$work/app-$run.log"; return 1; }
}

geometry() { # sets X Y WIDTH HEIGHT of the main window
    X="" Y="" WIDTH=0 HEIGHT=0
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
}

height_is() { geometry; [ "$HEIGHT" -eq "$1" ]; }

# The louder of the two outputs while a 440 Hz sine at half scale plays into the input.
output_level() {
    timeout 30 "$probe" --play TOLVEN:in_1 --record TOLVEN:out_1 --record TOLVEN:out_2 --seconds 0.8 --settle 0.3 \
        | awk '{ if ($2 > m) m = $2 } END { printf "%.6f\n", m + 0 }'
}
is_silent() { local l; l=$(output_level) && awk -v l="$l" 'BEGIN { exit !(l < 1e-4) }'; }
is_audible() { local l; l=$(output_level) && awk -v l="$l" 'BEGIN { exit !(l > 1e-2) }'; }

key() { "$query" "$settings" "$1"; }
param_is() { awk -v v="$("$query" "$settings" param "$1")" -v w="$2" 'BEGIN { exit !(v != "" && v + 0 == w + 0) }'; }
state_attribute() { "$query" "$settings" state "$1"; }

jack_settings() { # the device setup that chooses JACK, plus any extra VALUE lines
    cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="128"/>
  </VALUE>
$1
</PROPERTIES>
XML
}

# 1. First run, no settings file and no audio device at all: the window still opens (with the bar
#    saying why there is no sound) and the settings file appears in XDG_CONFIG_HOME.
log "first run without settings and without a device"
start_app || exit 1
geometry; first_width=$WIDTH first_height=$HEIGHT
log "first-run window ${first_width}x${first_height}"
stop_app
check "settings file created in XDG_CONFIG_HOME" test -s "$settings"
check "nothing written to ~/.config" test ! -e "$HOME/.config/TOLVEN.settings"
check "input muted on first run" test "$(key shouldMuteInput)" = 1
check "window position stored" test -n "$(key windowX)" -a -n "$(key windowY)"
editor_width=$(state_attribute windowWidth) editor_height=$(state_attribute windowHeight)
check "first-run window is the editor (${editor_width}x${editor_height}) plus the 32-pixel bar" \
    test "$first_width" -eq "$editor_width" -a "$first_height" -eq $((editor_height + 32))

# 1b. A first run again, with no driver stored: the JACK server starts only after the application,
#     so the bar offers SETTINGS. Its overlay does not wait for the player to pick a driver: it
#     offers the running server at once, whose ports then appear. The server goes again after.
log "first run, JACK started later, the bar's SETTINGS"
rm -f "$settings"
start_app || exit 1
geometry
start_jack
timeout 10 xdotool mousemove $((X + WIDTH - 3 - 60)) $((Y + 3 + 13)) sleep 0.2 click 1
check "the first run's SETTINGS offers the running JACK server" wait_for 30 has_ports
stop_app
end_group "$jack_pid"; jack_pid=""

# 2. JACK chosen in the settings: silent while muted, audible after a real click on UNMUTE INPUT,
#    and a parameter changed over OSC ("/TOLVEN/tuner" shows the tuner page, whose mute silences
#    the output) reaches the settings file at SIGTERM.
start_jack
jack_settings ""
log "JACK from the settings file"
start_app || exit 1
check "the application's JACK ports appear" wait_for 30 has_ports
geometry
check "muted window keeps the bar" test "$HEIGHT" -eq "$first_height"
if [ -n "$screenshot" ]; then
    sleep 1
    timeout 30 import -window "$window" "$screenshot" && log "screenshot $screenshot"
fi
check "muted input is silent at the outputs" is_silent
muted_height=$HEIGHT
# A real click in the middle of the bar's button (3 pixels in from the right, 120 wide, 26 high).
# Under bare Xvfb a click now and then gets lost; click again only while the bar is still there.
unmute_clicked() {
    local attempt
    for attempt in 1 2 3; do
        timeout 10 xdotool mousemove $((X + WIDTH - 3 - 60)) $((Y + 3 + 13)) sleep 0.2 click 1
        wait_for 5 height_is $((muted_height - 32)) && return 0
        log "click $attempt on UNMUTE INPUT not seen"
    done
    return 1
}
check "after UNMUTE INPUT the window is 32 pixels lower" unmute_clicked
check "the editor keeps its width" test "$WIDTH" -eq "$first_width"
check "unmuted input is audible" wait_for 10 is_audible
timeout 5 oscsend 127.0.0.1 9093 /TOLVEN/tuner
check "OSC shows the tuner page, whose mute silences the output" wait_for 10 is_silent
stop_app
check "the page chosen over OSC is in the settings file" param_is fxVisible 0
check "the unmute is in the settings file" test "$(key shouldMuteInput)" = 0

# 3. Restart: no bar, the input open, and the tuner page from the last run still mutes the output;
#    leaving it over OSC brings the sound back.
log "restart"
start_app || exit 1
check "JACK ports again" wait_for 30 has_ports
check "restarted without the bar" height_is $((muted_height - 32))
# The ports can appear before the stored state is in effect: wait for the silence, then make sure
# it lasts, so a restore that never mutes still fails.
check "the restored tuner page silences the output" wait_for 20 is_silent
check "the restored tuner page keeps the output silent" is_silent
timeout 5 oscsend 127.0.0.1 9093 /TOLVEN/tuner
check "leaving the tuner page over OSC makes it audible" wait_for 10 is_audible
stop_app
check "the new page is stored" param_is fxVisible 1

# 4. A corrupt settings file: defaults (muted, so the bar is back) and the bad file kept aside;
#    Ctrl-C (SIGINT) ends the application as SIGTERM does, writing a good file.
log "corrupt settings file"
printf '<?xml version="1.0"?>\n<PROPERTIES><VALUE name="shouldMuteInput" val="0"' >"$settings"
cp "$settings" "$work/corrupt"
start_app || exit 1
check "defaults after a corrupt file: the bar is shown" height_is "$first_height"
stop_app INT
check "the corrupt file is kept as TOLVEN.settings.invalid" cmp -s "$work/corrupt" "$settings.invalid"
check "a readable settings file replaces it" test "$(key shouldMuteInput)" = 1

# 4b. A well-formed file whose stored state gives a negative size, which the framework's decoder
#     would try to reserve: the application starts with its defaults all the same, and this file is
#     kept beside the first one, never over it.
log "stored state of a negative size"
printf '<?xml version="1.0"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="-1.AAAA"/>\n  <VALUE name="shouldMuteInput" val="0"/>\n</PROPERTIES>\n' >"$settings"
cp "$settings" "$work/negative"
start_app || exit 1
check "defaults after a negative state size: the bar is shown" height_is "$first_height"
stop_app
check "that file is kept as TOLVEN.settings.invalid.2" cmp -s "$work/negative" "$settings.invalid.2"
check "the file kept first stays as it was" cmp -s "$work/corrupt" "$settings.invalid"
check "a readable settings file replaces it again" test "$(key shouldMuteInput)" = 1

# 5. A stored state this version cannot read (well-formed base64 of the bytes "notAStateAtAll") is
#    left as it was when nothing changed.
log "unreadable stored state"
jack_settings '  <VALUE name="filterState" val="14.t8FcAMEcgQWYAQWPrwF"/>'
start_app || exit 1
stop_app
check "an unreadable stored state is not overwritten" test "$(key filterState)" = "14.t8FcAMEcgQWYAQWPrwF"

# 6. No display at all: no window to place, but the application runs, plays and ends cleanly.
log "without a display"
jack_settings '  <VALUE name="shouldMuteInput" val="0"/>'
run=$((run + 1))
wait_for 60 "$port_free" 9093 || fail "run $run: UDP port 9093 stays taken by another program"
env -u DISPLAY setsid "$app" >"$work/app-$run.log" 2>&1 &
app_pid=$!
check "without a display the JACK ports appear" wait_for 30 has_ports
check "without a display the unmuted input is audible" wait_for 10 is_audible
stop_app

# 7. No audio device open (the stored setup names the ALSA driver without a device, which opens
#    nothing even on a machine with a sound card): the bar offers the device settings, and a quit
#    request after its SETTINGS was clicked still ends the application.
log "no device, quit after SETTINGS"
cat >"$settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName=""/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
start_app || exit 1
geometry
check "no device: the bar is shown" test "$HEIGHT" -eq "$first_height"
timeout 10 xdotool mousemove $((X + WIDTH - 3 - 60)) $((Y + 3 + 13)) sleep 0.2 click 1 sleep 1
check "after SETTINGS, SIGTERM still ends the application" stop_app

# 8. Still no device open, JACK running: the top bar's audio-settings button opens the overlay, a
#    real click on the driver box and then on "JACK" opens the JACK device, sound flows, and the
#    choice is the one the next start opens. The points are those of the default first-run window
#    (910 x 732 with the bar): the gear at the top right, the driver box and its second menu item.
log "JACK chosen in the audio settings"
start_app || exit 1
geometry
click_at() { timeout 10 xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.3 click 1 sleep 1.5; }
check "the default first-run window" test "$WIDTH" -eq 910 -a "$HEIGHT" -eq 732
click_at 811 55
click_at 336 150
click_at 276 214
check "choosing JACK by clicking opens its ports" wait_for 30 has_ports
check "sound flows through the chosen JACK device" wait_for 10 is_audible
stop_app
check "the choice is stored" grep -q 'deviceType="JACK"' "$settings"
start_app || exit 1
check "the next start opens JACK again" wait_for 30 has_ports
stop_app

log "$failures failure(s)"
[ "$failures" -eq 0 ]
