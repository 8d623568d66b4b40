#!/usr/bin/env bash
# Runs the built LV2 in jalv, a real LV2 host, on a private JACK server with the dummy driver (no
# sound card needed): the plug-in must instantiate, expose its audio ports and keep processing.
set -uo pipefail
bundle=$1
uri=$2

export LV2_PATH
LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
# A fixed server name: an aborted run leaves at most this one stale entry, reused next time.
export JACK_DEFAULT_SERVER="hl72-jalv-smoke"
export JACK_NO_AUDIO_RESERVATION=1
log=$(mktemp -d)
trap 'kill $jalv_pid $jackd_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$log"' EXIT
fail() { echo "FAIL: $*" >&2; echo "--- jalv:" >&2; cat "$log/jalv" >&2; exit 1; }

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >"$log/jackd" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || { cat "$log/jackd" >&2; echo "FAIL: JACK did not start" >&2; exit 1; }

sleep 4 | jalv -n hl72 "$uri" >"$log/jalv" 2>&1 &
jalv_pid=$!
for _ in $(seq 40); do
    jack_lsp 2>/dev/null | grep -q '^hl72:audio_out_2$' && break
    sleep 0.1
done
ports=$(jack_lsp 2>/dev/null | grep '^hl72:' | sort | tr '\n' ' ')
[ "$ports" = "hl72:audio_in_1 hl72:audio_in_2 hl72:audio_out_1 hl72:audio_out_2 " ] || fail "ports: '$ports'"

sleep 1.5 # processing on the dummy driver's clock
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while processing"
wait "$jalv_pid"
status=$?
[ $status -eq 0 ] || fail "jalv exited with $status"
grep -q "Sample rate:  48000 Hz" "$log/jalv" || fail "jalv did not report the session"
echo "jalv ran $uri: $ports"
