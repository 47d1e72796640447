#!/usr/bin/env bash
# Installs into a temporary program folder and starts the installed program there.
set -euo pipefail
BUILD="$1"
PREFIX="$(mktemp -d)/ventrola"
trap 'rm -rf "$(dirname "$PREFIX")"' EXIT
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in ventrola ventrola-render conf.ini conf.ini.example share/applications/ventrola.desktop share/icons/hicolor/48x48/apps/ventrola.png share/icons/hicolor/128x128/apps/ventrola.png share/icons/hicolor/scalable/apps/ventrola.svg; do
    [ -e "$PREFIX/$f" ] || { echo "missing after install: $f"; exit 1; }
done
grep -q "^Exec=$PREFIX/ventrola$" "$PREFIX/share/applications/ventrola.desktop" || { echo "wrong Exec line"; exit 1; }
# An edited conf.ini survives a second install.
printf '[Default]\r\npath_database=%s/db/\r\npath_repository=%s/in/\r\n' "$PREFIX" "$PREFIX" > "$PREFIX/conf.ini"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
grep -q "path_database=$PREFIX/db/" "$PREFIX/conf.ini" || { echo "conf.ini overwritten"; exit 1; }
mkdir -p "$PREFIX/in"
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$PREFIX/ventrola" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "the installed program ended with status $status"; exit 1; }
[ -d "$PREFIX/db" ] || { echo "no database folder"; exit 1; }
echo "install: 1 passed, 0 failed"
