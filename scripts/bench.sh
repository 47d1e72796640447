#!/usr/bin/env bash
# Builds the benchmark in Release and prints one table per size (default 1,000, 20,000 and 100,000
# faxes; other sizes as arguments). It writes up to a few hundred MB of sample files under /tmp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
RELEASE="$BUILD/release"
cmake -S "$ROOT" -B "$RELEASE" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$RELEASE" -j "$(nproc)" --target ventrola-bench >/dev/null
QT_QPA_PLATFORM=offscreen "$RELEASE/ventrola-bench" "$@" 2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2)
