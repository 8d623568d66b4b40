#!/usr/bin/env bash
# Runs the LV2 in jalv's GTK host on a virtual display and a JACK server on the dummy driver: the
# plug-in's own window must appear embedded in jalv at the editor's first scale and be painted,
# and typed entry must reach it: a double-click on the Freeze value box, "75" and Return must move
# the Freeze fader. Screenshots go to the output folder (jalv.png, jalv-typed.png).
#   jalv_window.sh LV2_BUNDLE PLUGIN_URI OUTPUT_DIR
# HL72_TEST_WM=openbox runs the same under a window manager (see window_env.sh).
set -uo pipefail
bundle=$1
uri=$2
out=$3
hl72_jack_name=${HL72_JACK_NAME:-hl72-jalv-window}
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"

export LV2_PATH
LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
mkdir -p "$out"
rm -f "$out"/jalv.png "$out"/jalv-typed.png
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_wm
hl72_start_jack

jalv.gtk3 --no-menu --jack-name hl72win "$uri" >"$hl72_work/jalv.log" 2>&1 &
jalv_pid=$!
hl72_track $jalv_pid

scale=$(hl72_start_scale $screen_w $screen_h)
editor_w=$(hl72_px 1180 "$scale")
editor_h=$(hl72_px 713 "$scale")

# jalv's window, and inside it the plug-in's own X window (the innermost window of the editor's size).
find_windows() {
    toplevel=$(xdotool search --onlyvisible --name '^Hushlock 72$' 2>/dev/null | head -n 1)
    [ -n "$toplevel" ] || return 1
    plugin_window=$(xwininfo -tree -id "$toplevel" 2>/dev/null |
        awk -v size="${editor_w}x${editor_h}" '$1 ~ /^0x/ && index($0, " " size "+") { w = $1 } END { print w }')
    [ -n "$plugin_window" ]
}
hl72_wait_for 20 find_windows || {
    [ -n "${toplevel:-}" ] && xwininfo -tree -id "$toplevel" >&2
    hl72_fail "no ${editor_w}x${editor_h} plug-in window inside jalv (scale $scale)"
}
kill -0 $jalv_pid 2>/dev/null || hl72_fail "jalv exited"
# jalv sizes its window to the plug-in's request.
fits() {
    read -r top_w top_h < <(hl72_window_size "$toplevel")
    [ "${top_w:-0}" -eq "$editor_w" ] && [ "${top_h:-0}" -eq "$editor_h" ]
}
hl72_wait_for 10 fits || hl72_fail "jalv's window is ${top_w:-?}x${top_h:-?}, the plug-in window ${editor_w}x${editor_h}"
jack_lsp 2>/dev/null | grep -q '^hl72win:audio_out_2$' || hl72_fail "jalv's JACK ports are missing"
sleep 1 # first paint

shot() {
    import -window "$toplevel" "$out/$1" 2>>"$hl72_work/import.log" || hl72_fail "screenshot $1"
    echo "screenshot: $out/$1"
}
shot jalv.png
colours=$(hl72_colours "$out/jalv.png")
[ "$colours" -ge 200 ] || hl72_fail "the plug-in window looks blank ($colours colours)"

# Typed entry: the Freeze fader (canvas 70, 166, 98 x 270) has its value box (74 x 20) at the
# bottom; its track lies above. The fader moves from its default when 75 is entered.
px() { hl72_px "$1" "$scale"; }
track="$(px 98)x$(px 230)+$(px 70)+$(px 176)"
convert "$out/jalv.png" -crop "$track" +repage "$hl72_work/track-before.png"
xdotool mousemove --window "$plugin_window" "$(px 119)" "$(px 426)" click --repeat 2 --delay 100 1
sleep 0.5
xdotool type --delay 40 "75"
xdotool key Return
moved() {
    import -window "$toplevel" "$hl72_work/after.png" 2>/dev/null || return 1
    convert "$hl72_work/after.png" -crop "$track" +repage "$hl72_work/track-after.png"
    changed=$(compare -metric AE "$hl72_work/track-before.png" "$hl72_work/track-after.png" null: 2>&1)
    [ "${changed%% *}" -gt 50 ] 2>/dev/null
}
if ! hl72_wait_for 5 moved; then
    cp "$hl72_work/after.png" "$out/jalv-typed.png" 2>/dev/null
    hl72_fail "the Freeze fader did not move after typing 75 into its value box (${changed:-?} pixels changed; see $out/jalv-typed.png)"
fi
cp "$hl72_work/after.png" "$out/jalv-typed.png"
echo "screenshot: $out/jalv-typed.png"

kill -0 $jalv_pid 2>/dev/null || hl72_fail "jalv exited"
echo "jalv shows the plug-in window ${editor_w}x${editor_h}; typed entry moved the Freeze fader ($changed pixels)"
