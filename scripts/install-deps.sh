#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the run command need. Does nothing when
# they are all present; otherwise refreshes the package lists once and installs what is missing.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake ninja-build pkg-config git
    # JUCE 7 with its CMake package (pulls in the X11, ALSA, freetype and GTK headers it builds against)
    juce-modules-source libxcursor-dev libfontconfig1-dev
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev
    # host checks: lilv reads the LV2 bundle, jalv hosts it on JACK's dummy driver, sox checks WAV files
    lilv-utils jalv jackd2 sox
    # qemu-user emulates a processor without AVX2, to check that the baseline engine renders the same bits
    qemu-user
    # the Standalone's JACK audio, and the window tests: a virtual display, synthetic clicks,
    # screenshots, and the open fonts the panel embeds
    libjack-jackd2-dev xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core
    # a window manager, to check typing into the plug-in's window inside a host's window
    openbox
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: root or sudo is needed to install ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
