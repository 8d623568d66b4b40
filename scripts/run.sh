#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 and LV2 into the user's plug-in folders (~/.vst3, ~/.lv2)
# and starts the Standalone when a display is available. Without a display it renders the built-in
# demo phrase through the offline renderer and prints where the WAV went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HL72_BUILD_DIR:-"$root/build"}

"$root/scripts/build.sh"

artefacts="$build_dir/Hushlock72_artefacts/RelWithDebInfo"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Hushlock 72.vst3" "$HOME/.lv2/Hushlock 72.lv2"
cp -r "$artefacts/VST3/Hushlock 72.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Hushlock 72.lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/Hushlock 72.vst3"
echo "Installed: $HOME/.lv2/Hushlock 72.lv2"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Starting the Standalone..."
    exec "$artefacts/Standalone/Hushlock 72"
fi

out_dir="$build_dir/renders"
mkdir -p "$out_dir"
echo "No display: rendering the demo phrase instead."
wav=$("$build_dir/tools/hushlock72-render" --set arm=on --set freeze=70 --set mix=60 -o "$out_dir/hushlock72-demo.wav")
echo "Demo render written to: $wav"
