#!/usr/bin/env bash
# Bypass in a real LV2 host: jalv's GTK host with the plug-in's window, on a virtual display and a
# JACK server on the dummy driver, fed a sine. The output is compared with the input recorded in the
# same JACK cycles: processed audio differs from it, bypassed audio is the input sample for sample.
# - the window's power button (the plug-in's own "bypass" parameter) bypasses and un-bypasses;
# - the host's own bypass (LV2's "enabled" port switched off) bypasses, and the power button
#   cannot undo it.
#   jalv_bypass.sh LV2_BUNDLE PLUGIN_URI
set -uo pipefail
bundle=$1
uri=$2
hl72_jack_name=hl72-jalv-bypass
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"

export LV2_PATH
LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_jack
scale=$(hl72_start_scale $screen_w $screen_h)
px() { hl72_px "$1" "$scale"; }

jack_simple_client hl72sine >"$hl72_work/sine.log" 2>&1 &
hl72_track $!

# Starts jalv with the given options and wires the sine into it.
start_jalv() {
    jalv.gtk3 --no-menu --jack-name hl72byp "$@" "$uri" >"$hl72_work/jalv.log" 2>&1 &
    jalv_pid=$!
    hl72_track $jalv_pid
    ports_up() { jack_lsp 2>/dev/null | grep -q '^hl72byp:audio_out_2$' && jack_lsp 2>/dev/null | grep -q '^hl72sine:output2$'; }
    hl72_wait_for 20 ports_up || hl72_fail "jalv or the sine source did not come up on JACK"
    jack_connect hl72sine:output1 hl72byp:audio_in_1 && jack_connect hl72sine:output2 hl72byp:audio_in_2 ||
        hl72_fail "cannot wire the sine into jalv"
    window=""
    find_window() { window=$(xdotool search --onlyvisible --name '^Hushlock 72$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
    hl72_wait_for 20 find_window || hl72_fail "no jalv window"
    sleep 1
}
stop_jalv() {
    kill "$jalv_pid" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$jalv_pid" 2>/dev/null
    wait "$jalv_pid" 2>/dev/null
    hl72_wait_for 5 eval '! jack_lsp 2>/dev/null | grep -q "^hl72byp:"' || hl72_fail "jalv's ports stayed on JACK"
}

# Share (in per cent) of one second of samples where the left output differs from the left input
# recorded in the same cycles. A share, not the largest difference: a dropout on a loaded machine
# may spoil a few periods without changing the verdict.
differing_share() {
    rm -f "$hl72_work/rec.wav"
    timeout 10 jack_rec -f "$hl72_work/rec.wav" -d 1 -b 16 hl72byp:audio_out_1 hl72sine:output1 \
        >>"$hl72_work/jack_rec.log" 2>&1 || hl72_fail "jack_rec failed"
    sox "$hl72_work/rec.wav" -t dat - 2>/dev/null |
        awk '!/^;/ { n++; d = $2 - $3; if (d > 0.0005 || d < -0.0005) diff++ }
             END { if (n < 24000) print "none"; else printf "%.1f\n", 100 * diff / n }'
}
expect() { # processed|bypassed, what
    local share
    share=$(differing_share)
    [ "$share" != none ] || hl72_fail "$2: recorded too little audio"
    if [ "$1" = bypassed ]; then
        awk -v s="$share" 'BEGIN { exit !(s < 5) }' || hl72_fail "$2: expected the input untouched, $share % of samples differ"
    else
        awk -v s="$share" 'BEGIN { exit !(s > 50) }' || hl72_fail "$2: expected processed audio, only $share % of samples differ"
    fi
    echo "$2: $1 ($share % of samples differ from the input)"
}
click_power() {
    xdotool mousemove --window "$window" "$(px 61)" "$(px 46)" click 1
    sleep 0.4 # the bypass crossfade is 40 ms
}

start_jalv
expect processed "host enabled, power on"
click_power
expect bypassed "power button off"
click_power
expect processed "power button on again"
stop_jalv

start_jalv --show-hidden -c enabled=0
expect bypassed "host bypass"
click_power
expect bypassed "host bypass with the power button off"
click_power
expect bypassed "host bypass with the power button on again"
stop_jalv
echo "bypass works from the window and from the host in jalv"
