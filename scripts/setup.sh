#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12 packages) and builds the project into build/.
# Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
PACKAGES=(g++ make cmake qt6-base-dev qt6-pdf-dev zlib1g-dev libseccomp-dev libgl-dev libxkbcommon-dev fonts-dejavu-core clang-14 libclang-rt-14-dev
          xvfb xauth openbox xdotool x11-utils imagemagick
          openssh-server openssh-client sshfs fuse3
          dpkg-dev file lintian desktop-file-utils appstream)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Some packages are missing. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENTROLA_WERROR=ON >/dev/null
    cmake --build "$BUILD" -j "$(nproc)" "$@"
}

install_missing
