#!/usr/bin/env bash
# Runs a command on a private virtual X display with a temporary HOME, and removes both afterwards.
#   on_display.sh COMMAND [ARGS...]
set -uo pipefail
# shellcheck source=window_env.sh
source "$(dirname "$0")/window_env.sh"
hl72_start_display 1600x1200
"$@"
