#!/usr/bin/env bash
# Runs a command inside a throw-away X session (Xvfb with the openbox window manager), for checks that
# need a real window frame. Usage: in_x_session.sh COMMAND...
set -euo pipefail
# Xvfb picks a free display and writes its number once it is ready: another session may be running.
DISPLAY_FILE="$(mktemp)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f "$DISPLAY_FILE"; }
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$DISPLAY_FILE" >/dev/null 2>&1 & PIDS+=($!)
for _ in $(seq 1 400); do [ -s "$DISPLAY_FILE" ] && break; sleep 0.05; done
[ -s "$DISPLAY_FILE" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$DISPLAY_FILE")"
export QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 & PIDS+=($!)
# The checks need the window manager's frames: wait until it has taken the screen.
for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox did not start"; exit 1; }
"$@"
