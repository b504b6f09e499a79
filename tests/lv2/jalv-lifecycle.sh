#!/bin/sh
# A check run by hand, not by the test command: Debian's jalv hosts the LV2 build on a private JACK
# dummy server and is started and stopped again and again while OSC stage control arrives, as a
# player's session would load and remove the plug-in. Given a ThreadSanitizer build of the plug-in,
# the sanitizer's runtime is preloaded into jalv and its reports are counted.
#
#   tests/lv2/jalv-lifecycle.sh <bundle folder TOLVEN.lv2> [starts] [seconds each]
#
# Sends to 127.0.0.1:9093 with the plug-in's own addresses: run it while no other program listens
# there. Prints the counts; exits 1 when there is any report, or when a start or stop failed.
set -eu
bundle=$(cd "$1" && pwd)
starts=${2:-6}
seconds=${3:-2}
uri="https://tolven.orvane.invalid/plugins/tolven"
server="tolven-jalv-$$"

work=$(mktemp -d "${TMPDIR:-/tmp}/tolven-jalv.XXXXXX")
jack_pid=""
sender_pid=""
cleanup() {
    [ -n "$sender_pid" ] && kill "$sender_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
    [ -n "${TOLVEN_JALV_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/home/Documents" "$work/lv2"
ln -s "$bundle" "$work/lv2/TOLVEN.lv2"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" JACK_DEFAULT_SERVER="$server" LV2_PATH="$work/lv2"
export JACK_NO_AUDIO_RESERVATION=1

preload=""
if ldd "$bundle/libTOLVEN.so" | grep -q libtsan; then
    preload=$(ldd "$bundle/libTOLVEN.so" | awk '/libtsan/ { print $3 }')
fi

jackd -n "$server" -d dummy -r 48000 -p 128 >"$work/jackd.log" 2>&1 &
jack_pid=$!
if ! timeout 20 jack_wait -w -t 20 >/dev/null 2>&1; then
    echo "jalv-lifecycle: the JACK server did not start" >&2
    exit 1
fi

# Stage control, all the while: the addresses of the default stage-mode map.
(
    while :; do
        for action in next_scene delay amp_ch reverb slot_2 tuner; do
            oscsend 127.0.0.1 9093 "/TOLVEN/$action" >/dev/null 2>&1 || true
        done
        sleep 0.005
    done
) &
sender_pid=$!

failures=0
i=1
while [ "$i" -le "$starts" ]; do
    # jalv's console reads commands from its input: keep it open, and empty, for the run. The group
    # of its own holds jalv and that input, and is ended whole.
    TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 log_path=$work/tsan" \
        setsid sh -c 'sleep "$1" | exec env ${2:+LD_PRELOAD=$2} jalv -n "$3" "$4"' sh $((seconds + 60)) "$preload" \
        "tolven-$i" "$uri" >"$work/jalv-$i.log" 2>&1 &
    group=$!
    jalv_pid=""
    # Running once its ports exist.
    waited=0
    until jack_lsp 2>/dev/null | grep -q "^tolven-$i:"; do
        sleep 0.2
        waited=$((waited + 1))
        if [ "$waited" -ge 150 ] || ! kill -0 "$group" 2>/dev/null; then
            echo "jalv-lifecycle: start $i did not come up" >&2
            failures=$((failures + 1))
            break
        fi
    done
    sleep "$seconds"
    # jalv ends on SIGINT as on Ctrl-C: it deactivates and frees the plug-in.
    jalv_pid=$(pgrep -g "$group" -x jalv 2>/dev/null || true)
    [ -n "$jalv_pid" ] && kill -INT "$jalv_pid" 2>/dev/null || true
    waited=0
    while [ -n "$jalv_pid" ] && kill -0 "$jalv_pid" 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        if [ "$waited" -ge 100 ]; then
            echo "jalv-lifecycle: start $i did not stop" >&2
            failures=$((failures + 1))
            kill -KILL -- "-$group" 2>/dev/null || true
            break
        fi
    done
    kill -- "-$group" 2>/dev/null || true
    wait "$group" 2>/dev/null || true
    i=$((i + 1))
done

reports=$(cat "$work"/tsan.* 2>/dev/null | grep -c "WARNING: ThreadSanitizer:" || true)
freed=$(cat "$work"/tsan.* 2>/dev/null | grep -c "WARNING: ThreadSanitizer: heap-use-after-free" || true)
echo "jalv-lifecycle: $starts starts, $reports ThreadSanitizer reports, $freed of them heap-use-after-free, $failures failed starts or stops"
if [ -n "${TOLVEN_JALV_REPORTS:-}" ]; then
    cat "$work"/tsan.* > "$TOLVEN_JALV_REPORTS" 2>/dev/null || true
fi
[ "$reports" -eq 0 ] && [ "$failures" -eq 0 ]
