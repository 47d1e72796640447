#!/usr/bin/env bash
# The Debian package as an administrator meets it: built by scripts/package.sh, its desktop entry and
# AppStream metadata validated, lintian without errors, the unpacked program started on Xvfb with a
# conf.ini, and dpkg (in a throw-away root with its own database) keeping an edited conf.ini through an
# upgrade and a removal. Usage: package_check.sh SOURCE_DIR
set -euo pipefail
SOURCE="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "PACKAGE CHECK FAILED: $*"; exit 1; }
DEB="$(bash "$SOURCE/scripts/package.sh" | tail -1)"
[ -f "$DEB" ] || fail "no package built"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# --- contents
R="$WORK/unpacked"
dpkg-deb -x "$DEB" "$R"
for f in opt/ventrola/ventrola opt/ventrola/ventrola-render opt/ventrola/conf.ini opt/ventrola/conf.ini.example \
         usr/share/applications/ventrola.desktop usr/share/icons/hicolor/scalable/apps/ventrola.svg \
         usr/share/icons/hicolor/48x48/apps/ventrola.png usr/share/icons/hicolor/128x128/apps/ventrola.png \
         usr/share/metainfo/org.ventrola.Ventrola.metainfo.xml usr/share/doc/ventrola/copyright; do
    [ -e "$R/$f" ] || fail "missing in the package: $f"
done
dpkg-deb -f "$DEB" Depends | grep -q 'libqt6widgets6' || fail "Depends: $(dpkg-deb -f "$DEB" Depends)"
dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles | grep -qx '/opt/ventrola/conf.ini' || fail "conf.ini is no conffile"
file "$R/usr/share/icons/hicolor/48x48/apps/ventrola.png" | grep -q '48 x 48' || fail "the 48-pixel icon"
desktop-file-validate "$R/usr/share/applications/ventrola.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$R/usr/share/metainfo/org.ventrola.Ventrola.metainfo.xml" >/dev/null \
    || fail "appstreamcli validate"
echo "package: contents, desktop entry and AppStream metadata valid"

# --- lintian: no errors; what it still says is listed in the README
lintian --fail-on error "$DEB" 2>/dev/null | sed 's/^/lintian: /' || fail "lintian reports errors"

# --- the unpacked program starts and shows its window
mkdir -p "$WORK/in" "$WORK/db"
printf '[Default]\r\npath_database=%s/db/\r\npath_repository=%s/in/\r\n' "$WORK" "$WORK" > "$R/opt/ventrola/conf.ini"
bash "$HERE/e2e/in_x_session.sh" bash -c '
    "$1" 2>/dev/null & app=$!
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^Ventrola\$" >/dev/null 2>&1 && { kill $app; exit 0; }
        sleep 0.1
    done
    kill $app 2>/dev/null; exit 1' _ "$R/opt/ventrola/ventrola" || fail "the installed program showed no window"
echo "package: the installed program shows its window"

# --- dpkg keeps the administrator's conf.ini: upgrade, remove, purge
ROOT="$WORK/root"
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
touch "$ROOT/var/lib/dpkg/status"
dpkgr() { dpkg --root="$ROOT" --log=/dev/null --force-depends --force-confold "$@" >/dev/null; }
dpkgr -i "$DEB"
printf '[Default]\r\npath_database=/srv/fax/db/\r\npath_repository=/mnt/fax/in/\r\n' > "$ROOT/opt/ventrola/conf.ini"
edited="$(cat "$ROOT/opt/ventrola/conf.ini")"
dpkgr -i "$DEB"
[ "$(cat "$ROOT/opt/ventrola/conf.ini")" = "$edited" ] || fail "an upgrade replaced the edited conf.ini"
dpkgr -r ventrola
[ ! -e "$ROOT/opt/ventrola/ventrola" ] || fail "remove left the program"
[ "$(cat "$ROOT/opt/ventrola/conf.ini")" = "$edited" ] || fail "remove took the edited conf.ini"
dpkgr -P ventrola
[ ! -e "$ROOT/opt/ventrola/conf.ini" ] || fail "purge left conf.ini"
echo "package: conf.ini kept through an upgrade and a removal, gone on purge"
echo "package: 1 passed, 0 failed"
