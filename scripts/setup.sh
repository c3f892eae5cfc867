#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the project
# needs. Idempotent, and quiet when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    clang libclang-rt-14-dev
    juce-modules-source
    libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libasound2-dev libgl-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libcpp-httplib-dev libssl-dev
    xvfb x11-utils openbox xdotool imagemagick
    python3-fonttools fonts-noto-core fonts-nanum fonts-droid-fallback
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi
