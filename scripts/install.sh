#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in in Release, installs the bundle
# into the user's VST3 folder and loads it once in the command-line host.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths inside the checkout hash as relative ones, so a fresh clone elsewhere
# still finds what the compiler cache holds.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

scripts/deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWHISTLE_BUILD_TESTS=OFF -DTARNWHISTLE_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target Tarnwhistle_VST3 tarnwhistle_host -j"$(nproc)"

bundle="$build/Tarnwhistle_artefacts/Release/VST3/Tarnwhistle.vst3"
target="${VST3_INSTALL_DIR:-$HOME/.vst3}"
mkdir -p "$target"
rm -rf "$target/Tarnwhistle.vst3"
cp -R "$bundle" "$target/"
echo "Installed $target/Tarnwhistle.vst3"

"$build/tools/host/tarnwhistle_host" "$target/Tarnwhistle.vst3"
