#!/usr/bin/env bash
# Takes the README's pictures of the window from the Standalone on a virtual display, at the
# editor's first scale: window-closed.png, and window-drawers.png with ADVANCED and VAULT open.
# Only the plug-in's panel is kept (the Standalone's own frame is cut away).
#   readme_shots.sh STANDALONE_BINARY OUTPUT_DIR
set -uo pipefail
app=$1
out=$2
hl72_jack_name=hl72-readme-shots
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"

mkdir -p "$out"
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_jack
hl72_start_standalone "$app" unmuted
# The window opens centred; from the top-left corner it can grow by both drawers without leaving
# the screen (a screenshot only holds what is on screen).
xdotool windowmove "$window" 0 0

scale=$(hl72_start_scale $screen_w $screen_h)
editor_w=$(hl72_px 1180 "$scale")
px() { hl72_px "$1" "$scale"; }
sleep 2 # first paint, meters settled
read -r win_w win_h < <(hl72_window_size "$window")
border=$(((win_w - editor_w) / 2))
top=$((win_h - $(px 713) - border))

grab() { # file, canvas height
    import -window "$window" "$hl72_work/raw.png" || hl72_fail "screenshot"
    convert "$hl72_work/raw.png" -crop "${editor_w}x$(px "$2")+${border}+${top}" +repage \
        -strip -define png:compression-level=9 "$out/$1" || hl72_fail "convert $1"
    echo "$out/$1: $(identify -format '%wx%h' "$out/$1"), $(($(stat -c %s "$out/$1") / 1024)) KB"
}
wait_height() {
    local want=$(($1 - $(px 713) + win_h))
    hl72_wait_for 5 eval '[ "$(hl72_window_size "$window" | cut -d" " -f2)" = "$want" ]' ||
        hl72_fail "the window did not grow to $want pixels"
    sleep 1
}

grab window-closed.png 713
xdotool mousemove --window "$window" $((border + $(px 664))) $((top + $(px 685))) click 1 # ADVANCED
wait_height "$(px 965)"
xdotool mousemove --window "$window" $((border + $(px 492))) $((top + $(px 685))) click 1 # VAULT
wait_height "$(px 1217)"
xdotool mousemove 0 0
sleep 0.5
grab window-drawers.png 1217
