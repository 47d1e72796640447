#!/usr/bin/env bash
# Sets up, builds and starts Ventrola on a demo folder inside build/demo.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build --target ventrola ventrola-sample-faxes

DEMO="$BUILD/demo"
mkdir -p "$DEMO/fax-in" "$DEMO/fax-db"
# The program reads conf.ini from its own folder, so it runs from a copy placed there.
cp -u "$BUILD/ventrola" "$BUILD/ventrola-render" "$DEMO/"
if [ ! -f "$DEMO/conf.ini" ]; then
    printf '[Default]\r\npath_database=%s/fax-db/\r\npath_repository=%s/fax-in/\r\n' "$DEMO" "$DEMO" > "$DEMO/conf.ini"
fi
if ! ls "$DEMO/fax-in"/*.pdf >/dev/null 2>&1; then
    QT_QPA_PLATFORM=offscreen "$BUILD/ventrola-sample-faxes" "$DEMO/fax-in" \
        "2026-12-01 Comune di Bologna.pdf" "2026-12-03 Studio Rossi.pdf" \
        "2026-12-07 Fornitore carta.pdf" "2026-12-10 Banca.pdf"
fi
echo "Demo folder: $DEMO (faxes arrive in $DEMO/fax-in)"

if [ -n "${DISPLAY:-}" ]; then
    exec "$DEMO/ventrola"
fi

echo "No display: starting Ventrola on a virtual X display (Xvfb) to take a screenshot."
SHOT="$BUILD/demo-screenshot.png"
DISPLAY_NUM=":$((90 + RANDOM % 50))"
Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB=$!
trap 'kill $APP $WM $XVFB 2>/dev/null || true' EXIT
sleep 1
DISPLAY="$DISPLAY_NUM" openbox >/dev/null 2>&1 &
WM=$!
DISPLAY="$DISPLAY_NUM" "$DEMO/ventrola" &
APP=$!
for _ in $(seq 1 50); do
    DISPLAY="$DISPLAY_NUM" xdotool search --name '^Ventrola$' >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 1.5
DISPLAY="$DISPLAY_NUM" import -window root "$SHOT"
echo "Screenshot of the window: $SHOT"
