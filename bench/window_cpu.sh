#!/usr/bin/env bash
# What the window costs while it works hardest: the Standalone on a virtual display with the vault
# drawer open, a take recording and the freeze holding (a metronome on JACK's dummy driver feeds the
# input), measured per thread over 30 s. Reports the process's CPU use beside that of its audio
# thread, in percent of one core.
#   bench/window_cpu.sh [SECONDS]        (after scripts/build.sh)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app="${HL72_BUILD_DIR:-$root/build}/Hushlock72_artefacts/RelWithDebInfo/Standalone/Hushlock 72"
seconds=${1:-30}
hl72_jack_name=hl72-window-cpu
# shellcheck source=../tests/host/window_env.sh
source "$root/tests/host/window_env.sh"

[ -x "$app" ] || hl72_fail "build the Standalone first (scripts/build.sh)"
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_jack
hl72_start_standalone "$app" unmuted
sleep 1

# A metronome into the plug-in's inputs: loud, short sounds for the freeze to capture.
jack_metro --bpm 100 --amplitude 0.5 --name hl72metro >"$hl72_work/metro.log" 2>&1 &
hl72_track $!
metro_up() { jack_lsp | grep -q '^hl72metro:'; }
hl72_wait_for 10 metro_up || hl72_fail "the metronome did not start"
metro_port=$(jack_lsp | grep '^hl72metro:' | head -n 1)
inputs=0
while read -r in_port; do
    jack_connect "$metro_port" "$in_port" && inputs=$((inputs + 1))
done < <(jack_lsp -p | paste - - | grep '^Hushlock 72:' | grep 'input' | cut -f1)
[ "$inputs" -gt 0 ] || { jack_lsp -p >&2; hl72_fail "no input of the plug-in to feed"; }

scale=$(hl72_start_scale $screen_w $screen_h)
editor_w=$(hl72_px 1180 "$scale")
closed_h=$(hl72_px 713 "$scale")
read -r win_w win_h < <(hl72_window_size "$window")
border=$(((win_w - editor_w) / 2))
top=$((win_h - closed_h - border))
click() {
    xdotool mousemove --window "$window" $((border + $(hl72_px $(($1 + $3 / 2)) "$scale"))) \
        $((top + $(hl72_px $(($2 + $4 / 2)) "$scale"))) click 1
    sleep 0.5
}
click 58 442 127 45   # ARM / CAPTURE
click 412 668 160 34  # VAULT
click 40 763 168 48   # RECORD / TO VAULT (manual: rolls until stopped)
sleep 3
import -window "$window" "$hl72_work/measured.png" 2>/dev/null

# Per-thread CPU ticks before and after.
ticks() { # pid/tid -> utime + stime
    awk '{ print $14 + $15 }' "/proc/$app_pid/task/$1/stat" 2>/dev/null || echo 0
}
declare -A before names
for task in /proc/$app_pid/task/*; do
    tid=${task##*/}
    before[$tid]=$(ticks "$tid")
    names[$tid]=$(cat "$task/comm")
done
sleep "$seconds"
hz=$(getconf CLK_TCK)
total=0
echo "thread                     % of a core"
for task in /proc/$app_pid/task/*; do
    tid=${task##*/}
    used=$(($(ticks "$tid") - ${before[$tid]:-0}))
    total=$((total + used))
    label="${names[$tid]:-$(cat "$task/comm")}"
    [ "$tid" = "$app_pid" ] && label="message thread (window)"
    [ "$used" -gt 0 ] && awk -v n="$label" -v u="$used" -v s="$seconds" -v hz="$hz" \
        'BEGIN { printf "%-26s %6.2f\n", n, 100 * u / (s * hz) }'
done
awk -v u="$total" -v s="$seconds" -v hz="$hz" 'BEGIN { printf "%-26s %6.2f\n", "whole process", 100 * u / (s * hz) }'
cp "$hl72_work/measured.png" /tmp/hl72-window-cpu.png 2>/dev/null && echo "screenshot: /tmp/hl72-window-cpu.png"
