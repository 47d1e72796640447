#!/usr/bin/env bash
# Runs a command inside a throw-away X session (Xvfb with the openbox window manager), for checks that
# need a real window frame. Usage: in_x_session.sh COMMAND...
set -euo pipefail
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
DISPLAY_NUM=":$((200 + RANDOM % 100))"
Xvfb "$DISPLAY_NUM" -screen 0 1400x900x24 -nolisten tcp -noreset >/dev/null 2>&1 & PIDS+=($!)
export DISPLAY="$DISPLAY_NUM"
export QT_QPA_PLATFORM=xcb
for _ in $(seq 1 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; exit 1; }
openbox >/dev/null 2>&1 & PIDS+=($!)
# The checks need the window manager's frames: wait until it has taken the screen.
for _ in $(seq 1 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || { echo "openbox did not start"; exit 1; }
"$@"
