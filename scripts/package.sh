#!/usr/bin/env bash
# Builds the Debian package build/ventrola_<version>_amd64.deb (installs what is missing first).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
PACKAGE="$BUILD/package"
cmake -S "$ROOT" -B "$PACKAGE" -DCMAKE_BUILD_TYPE=Release -DVENTROLA_DEB=ON -DVENTROLA_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/ >/dev/null
cmake --build "$PACKAGE" -j "$(nproc)" >/dev/null
rm -f "$PACKAGE"/ventrola_*.deb
(cd "$PACKAGE" && cpack -G DEB >/dev/null)
deb="$(ls "$PACKAGE"/ventrola_*.deb)"
cp "$deb" "$BUILD/"
echo "$BUILD/$(basename "$deb")"
