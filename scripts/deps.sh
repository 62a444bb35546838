#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the host need. Does
# nothing when they are all present already.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git patch
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev
    libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxrender-dev
    libasound2-dev libcurl4-gnutls-dev ca-certificates
    libgtest-dev libbenchmark-dev
    xvfb xauth openbox fonts-dejavu-core fontconfig-config
    exfatprogs exfat-fuse dosfstools fusefat
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
