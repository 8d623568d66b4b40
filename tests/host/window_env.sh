# Shared set-up for the window tests, sourced by them: a private virtual X display, a private JACK
# server on the dummy driver (no sound card), a temporary HOME, and clean-up on every exit path.
#
# A test sets hl72_jack_name (fixed per test, so that an aborted run leaves at most one stale JACK
# server entry behind and the next run reuses its slot), sources this file and calls
#   hl72_start_display WIDTHxHEIGHT   -> DISPLAY
#   hl72_start_jack                   -> JACK_DEFAULT_SERVER
#   hl72_track PID                    -> the process is killed (by pid) on exit, newest first
# Work files live in $hl72_work, removed on exit.

hl72_work=$(mktemp -d "${TMPDIR:-/tmp}/hl72-window.XXXXXX")
hl72_pids=()
export HOME="$hl72_work/home"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY
export JACK_NO_AUDIO_RESERVATION=1
export JACK_NO_START_SERVER=1

hl72_track() { hl72_pids+=("$1"); }

# Kills every tracked process, newest first: TERM, then KILL after a short grace period.
hl72_cleanup() {
    local i pid
    for ((i = ${#hl72_pids[@]} - 1; i >= 0; i--)); do
        pid=${hl72_pids[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$hl72_work"
}
trap hl72_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

hl72_fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "$hl72_work"/*.log; do
        [ -s "$f" ] && { echo "--- $(basename "$f"):" >&2; tail -n 30 "$f" >&2; }
    done
    exit 1
}

# Starts Xvfb on a free display number from :90 up. Display :0 is left alone on purpose: JUCE
# programs started without DISPLAY (unit tests running alongside) fall back to :0 and must not land
# on a display that this test removes. Two tests racing for one number: the loser's server exits
# (the lock file is taken) and it moves on to the next number.
hl72_start_display() {
    local size=$1 n pid
    for n in $(seq 90 150); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$hl72_work/xvfb.log" 2>&1 &
        pid=$!
        for _ in $(seq 50); do
            kill -0 $pid 2>/dev/null || break
            xdpyinfo -display ":$n" >/dev/null 2>&1 && break
            sleep 0.1
        done
        if kill -0 $pid 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            hl72_track $pid
            export DISPLAY=":$n"
            return 0
        fi
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
    done
    hl72_fail "no free display for Xvfb"
}

# With HL72_TEST_WM naming a window manager (for instance openbox), runs it on the display, so that
# focus changes made by a desktop's window manager on each click are part of the test.
hl72_start_wm() {
    [ -n "${HL72_TEST_WM:-}" ] || return 0
    command -v "$HL72_TEST_WM" >/dev/null || hl72_fail "window manager $HL72_TEST_WM is not installed"
    "$HL72_TEST_WM" >"$hl72_work/wm.log" 2>&1 &
    hl72_track $!
    sleep 1
}

# Starts JACK's dummy driver as the server $hl72_jack_name. Periods of 1024 frames keep a server
# without real-time scheduling clear of dropouts while other tests load the machine.
hl72_start_jack() {
    export JACK_DEFAULT_SERVER="$hl72_jack_name"
    jackd -n "$hl72_jack_name" --no-realtime -d dummy -r 48000 -p 1024 >"$hl72_work/jackd.log" 2>&1 &
    hl72_track $!
    jack_wait -w -t 10 >/dev/null 2>&1 || hl72_fail "JACK server $hl72_jack_name did not start"
}

# Waits up to $1 seconds for a command to succeed.
hl72_wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Starts the Standalone APP with its audio on this test's JACK server (48 kHz, the "system" ports; the
# input unmuted when the second argument is "unmuted") and waits for its window: sets app_pid and
# window.
hl72_start_standalone() {
    local app=$1 mute=1
    [ "${2:-}" = unmuted ] && mute=0
    mkdir -p "$HOME/.config"
    cat >"$HOME/.config/Hushlock 72.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="$mute"/>
</PROPERTIES>
XML
    "$app" >"$hl72_work/standalone.log" 2>&1 &
    app_pid=$!
    hl72_track $app_pid
    hl72_wait_for 20 hl72_find_standalone_window || hl72_fail "no Standalone window appeared"
    kill -0 "$app_pid" 2>/dev/null || hl72_fail "the Standalone exited"
}

hl72_find_standalone_window() {
    window=$(xdotool search --onlyvisible --name '^Hushlock 72$' 2>/dev/null | head -n 1)
    [ -n "$window" ]
}

# Width and height of an X window, as "W H".
hl72_window_size() {
    xwininfo -id "$1" 2>/dev/null | awk '/^  Width:/ { w = $2 } /^  Height:/ { h = $2 } END { if (w) print w, h }'
}

# Number of distinct colours in an image.
hl72_colours() { convert "$1" -format %k info:; }

# The editor's first scale on a screen of W x H pixels: fit the closed window with room for one
# drawer, at 80 % of that (the editor's own rule), limited to 0.5 ... 2.0.
hl72_start_scale() {
    awk -v W="$1" -v H="$2" 'BEGIN {
        fit = (W - 40) / 1180; if (fit > 1) fit = 1
        v = (H - 96) / 965; if (v < fit) fit = v
        fit *= 0.8; if (fit < 0.5) fit = 0.5; if (fit > 2) fit = 2
        print fit }'
}

# round(units x scale), as the editor sizes its window.
hl72_px() { awk -v u="$1" -v s="$2" 'BEGIN { printf "%d\n", int(u * s + 0.5) }'; }
