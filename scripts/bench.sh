#!/usr/bin/env bash
# Builds the benchmark in Release and prints one table per size (default 1,000, 20,000 and 100,000
# faxes; other sizes as arguments). It writes up to a few hundred MB of sample files under /tmp.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
RELEASE="$BUILD/release"
cmake -S "$ROOT" -B "$RELEASE" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$RELEASE" -j "$(nproc)" --target ventrola-bench >/dev/null
# The real-window figures need an X display: a throw-away Xvfb session with a window manager. The share
# figures need an sshfs mount, without sshfs's own listing cache, which would hide a new fax for up
# to 20 s whatever the program does; without a mount they are left out.
run() { bash "$ROOT/tests/e2e/in_x_session.sh" "$@" 2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2); }
status=0
VENTROLA_SHARE_OPTIONS=dir_cache=no run bash "$ROOT/tests/share/with_share.sh" "$RELEASE/ventrola-bench" "$@" || status=$?
if [ "$status" -eq 77 ]; then
    run "$RELEASE/ventrola-bench" "$@"
else
    exit "$status"
fi
