#!/usr/bin/env bash
# Builds everything and runs every test (unit, processor, renderer and host tests) through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HL72_BUILD_DIR:-"$root/build"}

"$root/scripts/build.sh" "$@"
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
