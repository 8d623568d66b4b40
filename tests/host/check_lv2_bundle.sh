#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv (as LV2 hosts do) and checks its URI, name, audio ports and
# the 41 parameters with their ids, in order.
set -euo pipefail
bundle=$1
uri=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

info=$(LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)" lv2info "$uri") || fail "lv2info does not find $uri in $bundle"
grep -q "Name:[[:space:]]*Hushlock 72" <<<"$info" || fail "plugin name"
[ "$(grep -c 'lv2core#AudioPort' <<<"$info")" -eq 4 ] || fail "expected 2 audio inputs and 2 audio outputs"
grep -q "lv2core#enabled" <<<"$info" || fail "the host bypass (lv2:enabled) port is missing"

expected="freeze speed attack decay sustain release texture drift mix chase arm clear mac_blend mac_damage
mac_motion mac_space mac_dust mac_focus mac_output mac_era speed_blend out_trim bypass adv_sample_mode
adv_sample_time adv_sync_div adv_quant adv_musical_speed adv_musical_mode adv_pitch_mode adv_mode
adv_drift_style adv_engine adv_stakeout_trig adv_stakeout_beat adv_loop_xfade adv_safe_random vault_source
vault_rec_mode vault_len_source vault_manual_len"
expected=$(tr -s ' \n' '\n\n' <<<"$expected" | sed '/^$/d')

# The parameters a host may write, in the order the plug-in declares them.
ttl="$bundle/dsp.ttl"
writable=$(awk '/patch:writable/ { on = 1; next }
                on { done = /[;.][ \t]*$/; gsub(/[ \t,;.]/, ""); sub(/^plug:/, ""); print; if (done) on = 0 }' "$ttl")
[ "$writable" = "$expected" ] || { diff <(echo "$expected") <(echo "$writable") >&2 || true; fail "writable parameters differ"; }

declared=$(grep -c '^	a lv2:Parameter' "$ttl")
[ "$declared" -eq 41 ] || fail "expected 41 lv2:Parameter declarations, found $declared"
for id in $expected; do
    grep -q "^plug:$id\$" "$ttl" || fail "parameter $id is not declared"
done
echo "LV2 bundle OK: $uri with 41 parameters"
