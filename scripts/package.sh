#!/usr/bin/env bash
# Builds the Debian package build/ventrola_<version>_amd64.deb (installs what is missing first) and
# prints its path. The version is the project's, "+" and the number of commits up to HEAD;
# VENTROLA_PACKAGE_VERSION gives another. Usage: package.sh [OUTPUT_DIR]   (default: build/)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
OUTPUT="${1:-$BUILD}"
PACKAGE="$BUILD/package"
# Configured every time: the version follows the commit, and an earlier given version is forgotten.
cmake -S "$ROOT" -B "$PACKAGE" -DCMAKE_BUILD_TYPE=Release -DVENTROLA_DEB=ON -DVENTROLA_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/ -DVENTROLA_PACKAGE_VERSION="${VENTROLA_PACKAGE_VERSION:-}" >/dev/null
cmake --build "$PACKAGE" -j "$(nproc)" >/dev/null
rm -f "$PACKAGE"/ventrola_*.deb
(cd "$PACKAGE" && cpack -G DEB >/dev/null)
deb="$(ls "$PACKAGE"/ventrola_*.deb)"
mkdir -p "$OUTPUT"
cp "$deb" "$OUTPUT/"
echo "$(cd "$OUTPUT" && pwd)/$(basename "$deb")"
