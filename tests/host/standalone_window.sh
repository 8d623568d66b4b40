#!/usr/bin/env bash
# Opens the Standalone on a virtual display with a JACK server on the dummy driver as its audio
# device: the window must show the plug-in's panel at the editor's first scale, the audio must run
# through JACK, and clicking ADVANCED must grow the window by the drawer. Screenshots go to the
# output folder (closed.png, advanced.png).
#   standalone_window.sh STANDALONE_BINARY OUTPUT_DIR
set -uo pipefail
app=$1
out=$2
hl72_jack_name=hl72-standalone-window
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"

mkdir -p "$out"
rm -f "$out"/closed.png "$out"/advanced.png
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_jack

hl72_start_standalone "$app"
# The window opens centred; from the top-left corner it can grow by both drawers without leaving
# the screen (a screenshot only holds what is on screen).
xdotool windowmove "$window" 0 0
kill -0 $app_pid 2>/dev/null || hl72_fail "the Standalone exited"

scale=$(hl72_start_scale $screen_w $screen_h)
editor_w=$(hl72_px 1180 "$scale")
closed_h=$(hl72_px 713 "$scale")
advanced_h=$(hl72_px 965 "$scale")

# The window is the editor plus the Standalone's own frame: a border on each side, its title bar
# and, while the input is muted, a notification bar above the editor.
size_settled() {
    read -r win_w win_h < <(hl72_window_size "$window")
    [ "${win_w:-0}" -ge "$editor_w" ] && [ "${win_h:-0}" -ge "$closed_h" ]
}
hl72_wait_for 10 size_settled || hl72_fail "window size ${win_w:-?}x${win_h:-?}, editor ${editor_w}x${closed_h} expected inside"
sleep 1 # first paint
read -r win_w win_h < <(hl72_window_size "$window")
border=$(((win_w - editor_w) / 2))
top=$((win_h - closed_h - border))
[ $((win_w - editor_w)) -le 16 ] && [ $(((win_w - editor_w) % 2)) -eq 0 ] ||
    hl72_fail "window width $win_w does not hold an editor $editor_w wide (scale $scale)"
[ "$top" -ge 20 ] && [ "$top" -le 80 ] ||
    hl72_fail "window height $win_h leaves $top pixels above an editor $closed_h high"
echo "window ${win_w}x${win_h}: editor ${editor_w}x${closed_h} at ($border, $top), scale $scale"

# Audio runs through JACK: the Standalone's client is on the server, wired to the dummy device.
jack_up() { jack_lsp -c 2>/dev/null | grep -A1 '^Hushlock 72:' | grep -q 'system:'; }
hl72_wait_for 10 jack_up || { jack_lsp -c >&2; hl72_fail "the Standalone's ports are not connected on JACK"; }

shot() {
    import -window "$window" "$out/$1" 2>>"$hl72_work/import.log" || hl72_fail "screenshot $1"
    echo "screenshot: $out/$1"
}
shot closed.png
colours=$(hl72_colours "$out/closed.png")
[ "$colours" -ge 200 ] || hl72_fail "closed window looks blank ($colours colours)"
# The panel itself, not only the frame around it, is painted.
panel_colours=$(convert "$out/closed.png" -crop "${editor_w}x${closed_h}+${border}+${top}" +repage -format %k info:)
[ "$panel_colours" -ge 200 ] || hl72_fail "editor area looks blank ($panel_colours colours)"

# ADVANCED: canvas (584, 668, 160, 34), clicked at its centre.
click_x=$((border + $(hl72_px 664 "$scale")))
click_y=$((top + $(hl72_px 685 "$scale")))
xdotool mousemove --window "$window" $click_x $click_y click 1
grown() {
    read -r new_w new_h < <(hl72_window_size "$window")
    [ "${new_h:-0}" -eq $((win_h - closed_h + advanced_h)) ]
}
hl72_wait_for 5 grown ||
    hl72_fail "after ADVANCED the window is ${new_w:-?}x${new_h:-?}, expected ${win_w}x$((win_h - closed_h + advanced_h))"
[ "$new_w" -eq "$win_w" ] || hl72_fail "the width changed from $win_w to $new_w"
sleep 0.5
shot advanced.png
drawer_colours=$(convert "$out/advanced.png" -crop "${editor_w}x$((advanced_h - closed_h))+${border}+$((top + closed_h))" +repage -format %k info:)
[ "$drawer_colours" -ge 100 ] || hl72_fail "the ADVANCED drawer looks blank ($drawer_colours colours)"

kill -0 $app_pid 2>/dev/null || hl72_fail "the Standalone exited"
echo "Standalone window ${win_w}x${win_h} -> ${new_w}x${new_h} with the ADVANCED drawer"
