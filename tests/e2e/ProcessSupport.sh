# Shared by the scripts that drive the real application and hosts (bash; source it): logging and
# checks, bounded waits, ending a process group, finding the application's window.
# A script that uses fail or check starts with failures=0.

log() { echo "[$SECONDS s] $*"; }
fail() { log "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then log "ok: $what"; else fail "$what"; fi; }

# wait_for SECONDS COMMAND...: true once the command succeeds, false when the time is up.
wait_for() {
    local end=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.2
    done
}

end_group() { # PID: SIGTERM to its group, SIGKILL after 10 s
    local pid=$1
    kill -TERM -- "-$pid" 2>/dev/null || return 0
    wait_for 10 bash -c "! kill -0 -- -$pid" || kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

window_id() { timeout 10 xdotool search --onlyvisible --name '^TOLVEN$' | head -1; }
has_window() { [ -n "$(window_id)" ]; }
