#!/usr/bin/env bash
# Works the Evidence Vault in the Standalone on a virtual display, as a user would with the mouse:
# VAULT opens the drawer, RECORD / STOP records a take (a 24-bit stereo WAV lands in the vault folder
# and at the top of the list), PLAY auditions it, EXPORT SEL copies it into the export folder, and
# EXPAND then CLEAR VAULT (answered ARCHIVE + CLEAR) archives it. Screenshots go to the output folder.
#   standalone_vault.sh STANDALONE_BINARY OUTPUT_DIR
set -uo pipefail
app=$1
out=$2
hl72_jack_name=hl72-standalone-vault
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"

mkdir -p "$out"
rm -f "$out"/vault-*.png
screen_w=1600
screen_h=1200
hl72_start_display "${screen_w}x${screen_h}"
hl72_start_jack

vault="$HOME/Music/Quiet Lantern/Hushlock 72 Vault"
exports="$HOME/Documents/Quiet Lantern/Hushlock 72 Exports"
logs="$HOME/Music/Quiet Lantern/HL72 Logs"

hl72_start_standalone "$app"

scale=$(hl72_start_scale $screen_w $screen_h)
editor_w=$(hl72_px 1180 "$scale")
closed_h=$(hl72_px 713 "$scale")
size_settled() {
    read -r win_w win_h < <(hl72_window_size "$window")
    [ "${win_w:-0}" -ge "$editor_w" ] && [ "${win_h:-0}" -ge "$closed_h" ]
}
hl72_wait_for 10 size_settled || hl72_fail "the window never reached the editor's size"
sleep 1
read -r win_w win_h < <(hl72_window_size "$window")
border=$(((win_w - editor_w) / 2))
top=$((win_h - closed_h - border))

# Clicks the centre of a canvas rectangle (x, y, w, h in canvas units).
click() {
    local x=$((border + $(hl72_px $(($1 + $3 / 2)) "$scale")))
    local y=$((top + $(hl72_px $(($2 + $4 / 2)) "$scale")))
    xdotool mousemove --window "$window" $x $y click 1
    sleep 0.4
}
shot() {
    import -window "$window" "$out/$1" 2>>"$hl72_work/import.log" || hl72_fail "screenshot $1"
    echo "screenshot: $out/$1"
}
logged() { cat "$logs"/vault-*.log 2>/dev/null | grep -q "$1"; }
takes() { find "$vault" -maxdepth 1 -name 'Hushlock_72_*.wav' 2>/dev/null; }

# VAULT (412, 668, 160, 34): the drawer opens under the main panel.
click 412 668 160 34
opened() {
    read -r _ h < <(hl72_window_size "$window")
    [ "${h:-0}" -gt "$win_h" ]
}
hl72_wait_for 5 opened || hl72_fail "VAULT did not open the drawer"
shot vault-open.png

# RECORD / TO VAULT (40, 763, 168, 48), two seconds of audio, then the same button reads STOP.
click 40 763 168 48
hl72_wait_for 5 logged RECORD || hl72_fail "RECORD did not start a take"
sleep 2
shot vault-recording.png
click 40 763 168 48
hl72_wait_for 10 logged take-final || hl72_fail "the take was never filed"
take=$(takes | head -n 1)
[ -n "$take" ] || hl72_fail "no take in $vault"
info=$(soxi "$take" 2>&1) || hl72_fail "the take is not a readable WAV: $info"
echo "$info" | grep -q 'Channels *: 2' || hl72_fail "the take is not stereo: $info"
echo "$info" | grep -q 'Precision *: 24-bit' || hl72_fail "the take is not 24-bit: $info"
seconds=$(soxi -D "$take")
awk -v s="$seconds" 'BEGIN { exit !(s > 1.0 && s < 6.0) }' || hl72_fail "the take lasts $seconds s"
sleep 0.6
shot vault-take.png
# The new take is the list's first row: its row (browse panel (420, 725) + (12, 82), 450 x 20) now
# holds text where the empty list showed none.
row=$(convert "$out/vault-take.png" -crop "$(hl72_px 300 "$scale")x$(hl72_px 20 "$scale")+$((border + $(hl72_px 432 "$scale")))+$((top + $(hl72_px 807 "$scale")))" +repage -format %k info:)
empty=$(convert "$out/vault-open.png" -crop "$(hl72_px 300 "$scale")x$(hl72_px 20 "$scale")+$((border + $(hl72_px 432 "$scale")))+$((top + $(hl72_px 807 "$scale")))" +repage -format %k info:)
[ "$row" -gt $((empty + 4)) ] || hl72_fail "the first row shows nothing new ($empty -> $row colours)"

# PLAY (894, 755, 126, 26): the take is loaded and plays.
click 894 755 126 26
hl72_wait_for 10 logged aud-start || hl72_fail "PLAY did not start the preview"

# EXPORT SEL (1030, 755, 126, 26): a copy lands in the export folder.
click 1030 755 126 26
exported() { [ -n "$(find "$exports" -maxdepth 1 -name '*.wav' 2>/dev/null)" ]; }
hl72_wait_for 5 exported || hl72_fail "EXPORT SEL wrote nothing into $exports"
cmp -s "$take" "$(find "$exports" -maxdepth 1 -name '*.wav' | head -n 1)" || hl72_fail "the export differs from the take"

# EXPAND (1030, 883, 126, 26), then CLEAR VAULT (908, 712, 140, 26) answered ARCHIVE + CLEAR (Return).
click 1030 883 126 26
shot vault-full.png
click 908 712 140 26
dialog() {
    dialog_window=$(xdotool search --onlyvisible --name 'Clear the Evidence Vault' 2>/dev/null | head -n 1)
    [ -n "$dialog_window" ]
}
hl72_wait_for 5 dialog || hl72_fail "CLEAR VAULT asked nothing"
import -window root "$out/vault-clear-dialog.png" 2>>"$hl72_work/import.log"
xdotool key Return # the modal dialog holds the keyboard focus
hl72_wait_for 5 logged CLEAR-ALL || hl72_fail "the vault was not cleared"
[ -z "$(takes)" ] || hl72_fail "the take is still in the vault"
archived=$(find "$vault" -mindepth 2 -path '*/Archive */Hushlock_72_*.wav' | head -n 1)
[ -n "$archived" ] || hl72_fail "the take was not archived"
sleep 0.5
shot vault-cleared.png

kill -0 $app_pid 2>/dev/null || hl72_fail "the Standalone exited"
echo "vault worked from the window: $(basename "$take") recorded, played, exported and archived"
