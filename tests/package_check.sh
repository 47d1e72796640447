#!/usr/bin/env bash
# The Debian package as an administrator meets it: built by scripts/package.sh with a version that a later
# commit raises; its files, desktop entry and AppStream metadata valid; lintian with no error and no
# warning; the program started through the link /usr/bin/ventrola, reading the conf.ini of its own folder
# through the link to /etc/ventrola/conf.ini; and dpkg, in a throw-away root with its own database (the
# maintainer scripts run on this system with DPKG_ROOT), upgrading a package of version 1.0 and the
# package of one commit to the next's, keeping the administrator's conf.ini through both, a failed
# upgrade and a removal. Usage: package_check.sh SOURCE_DIR
set -euo pipefail
SOURCE="$(cd "$1" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail() { echo "PACKAGE CHECK FAILED: $*"; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
DEB="$(bash "$SOURCE/scripts/package.sh" | tail -1)"
[ -f "$DEB" ] || fail "no package built"

# --- the version: the project's and the commit count, raised by a later commit
VERSION="$(dpkg-deb -f "$DEB" Version)"
PROJECT="${VERSION%%+*}"
[[ "$VERSION" =~ ^[0-9.]+\+[0-9]+$ ]] || fail "version $VERSION is not the project's and a commit count"
dpkg --compare-versions "$VERSION" gt "$PROJECT" || fail "$VERSION does not upgrade the packages of version $PROJECT"
versionOf() { cmake -DSOURCE="$1" -DPROJECT_VERSION="$PROJECT" -P "$SOURCE/packaging/PackageVersion.cmake"; }
git clone -q --shared --no-checkout "$SOURCE" "$WORK/later"
git -C "$WORK/later" update-ref HEAD "$(git -C "$WORK/later" -c user.name=check -c user.email=check@localhost \
    commit-tree 'HEAD^{tree}' -p HEAD -m 'a later commit')"
LATER="$(versionOf "$WORK/later")"
dpkg --compare-versions "$LATER" gt "$VERSION" || fail "the next commit's version $LATER is not after $VERSION"
git clone -q --depth 1 --no-checkout "file://$SOURCE" "$WORK/shallow" 2>/dev/null
if versionOf "$WORK/shallow" >/dev/null 2>"$WORK/shallow.err"; then
    fail "a shallow clone, which counts one commit, gave a version"
fi
grep -q 'shallow' "$WORK/shallow.err" || fail "a shallow clone was refused without saying why: $(cat "$WORK/shallow.err")"
echo "package: version $VERSION, the next commit's $LATER; a shallow clone refused"

# --- contents
R="$WORK/unpacked"
dpkg-deb -x "$DEB" "$R"
for f in opt/ventrola/ventrola opt/ventrola/ventrola-render opt/ventrola/conf.ini.example etc/ventrola/conf.ini \
         usr/share/applications/ventrola.desktop usr/share/icons/hicolor/scalable/apps/ventrola.svg \
         usr/share/icons/hicolor/48x48/apps/ventrola.png usr/share/icons/hicolor/128x128/apps/ventrola.png \
         usr/share/metainfo/org.ventrola.ventrola.metainfo.xml usr/share/man/man1/ventrola.1.gz \
         usr/share/doc/ventrola/copyright usr/share/doc/ventrola/changelog.gz usr/share/doc/ventrola/README.Debian.gz; do
    [ -f "$R/$f" ] && [ ! -L "$R/$f" ] || fail "missing in the package: $f"
done
[ "$(readlink "$R/usr/bin/ventrola")" = /opt/ventrola/ventrola ] || fail "/usr/bin/ventrola is no link to the program"
[ "$(readlink "$R/opt/ventrola/conf.ini")" = /etc/ventrola/conf.ini ] || fail "/opt/ventrola/conf.ini is no link to /etc"
[ "$(stat -c %a "$R/etc/ventrola/conf.ini")" = 644 ] || fail "/etc/ventrola/conf.ini is not 0644"
cmp -s "$R/etc/ventrola/conf.ini" "$SOURCE/packaging/conf.ini.example" || fail "/etc/ventrola/conf.ini is not the template"
depends="$(dpkg-deb -f "$DEB" Depends)"
for d in xdg-utils libqt6widgets6 libqt6pdf6; do
    grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "$d not in Depends: $depends"
done
[ "$(dpkg-deb --ctrl-tarfile "$DEB" | tar -xO ./conffiles)" = /etc/ventrola/conf.ini ] \
    || fail "the conffiles are not /etc/ventrola/conf.ini alone"
file "$R/usr/share/icons/hicolor/48x48/apps/ventrola.png" | grep -q '48 x 48' || fail "the 48-pixel icon"
desktop-file-validate "$R/usr/share/applications/ventrola.desktop" || fail "desktop-file-validate"
grep -qx 'Exec=ventrola' "$R/usr/share/applications/ventrola.desktop" || fail "the menu entry does not run ventrola"
METAINFO="$R/usr/share/metainfo/org.ventrola.ventrola.metainfo.xml"
appstreamcli validate --pedantic --no-net "$METAINFO" >"$WORK/appstream.log" 2>&1 \
    || fail "appstreamcli validate: $(cat "$WORK/appstream.log")"
! grep -E '^[EWIP]: ' "$WORK/appstream.log" || fail "appstreamcli has remarks"
! grep -E '://[^<"]*example\.' "$METAINFO" || fail "placeholder addresses in the AppStream metadata"
grep -q "<release version=\"$VERSION\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" "$METAINFO" || fail "the release"
# The administrator's setup is the README's section on installing, whole and alone.
zcat "$R/usr/share/doc/ventrola/README.Debian.gz" >"$WORK/README.Debian"
for phrase in "/etc/ventrola/conf.ini" "sticky bit" "2770" "chmod 0644" "Impossibile leggere il fax." \
              "dir_cache=no" "lookupcache=positive" "nohandlecache" '$XDG_CONFIG_HOME/ventrola/' "[ListWidth]" \
              "### What lintian says"; do
    grep -qF -- "$phrase" "$WORK/README.Debian" || fail "README.Debian does not say $phrase"
done
! grep -qE '^## (Performance|Code map)|chmod 666' "$WORK/README.Debian" || fail "README.Debian holds more than its section"
echo "package: contents, links, Depends, desktop entry, AppStream metadata and README.Debian valid"

# --- lintian: no errors and no warnings (the notes it still gives are listed in the README)
lintian --fail-on error,warning "$DEB" 2>/dev/null | sed 's/^/lintian: /' || fail "lintian reports errors or warnings"

# --- started as /usr/bin/ventrola, the program reads the conf.ini of its own folder through its link:
# the links of the package, pointed into the unpacked tree, and a conf.ini beside the command that must
# not count
mkdir -p "$WORK/in" "$WORK/bin"
ln -s "$R/opt/ventrola/ventrola" "$WORK/bin/ventrola"
ln -sfn "$R/etc/ventrola/conf.ini" "$R/opt/ventrola/conf.ini"
printf '[Default]\r\npath_database=%s/db/\r\npath_repository=%s/in/\r\n' "$WORK" "$WORK" >"$R/etc/ventrola/conf.ini"
printf '[Default]\r\npath_database=%s/wrong-db/\r\npath_repository=%s/in/\r\n' "$WORK" "$WORK" >"$WORK/bin/conf.ini"
bash "$HERE/e2e/in_x_session.sh" bash -c '
    "$1" 2>/dev/null & app=$!
    # Up to two minutes, for a busy machine: it stops as soon as the window shows.
    for _ in $(seq 1 1200); do
        [ -d "$2" ] && xdotool search --onlyvisible --name "^Ventrola\$" >/dev/null 2>&1 && { kill $app; exit 0; }
        sleep 0.1
    done
    kill $app 2>/dev/null; exit 1' _ "$WORK/bin/ventrola" "$WORK/db" \
    || fail "started through the link, the program showed no list of the database folder in its conf.ini"
[ ! -e "$WORK/wrong-db" ] || fail "the program read the conf.ini beside the link, not the one of its folder"
echo "package: started through /usr/bin/ventrola, the program reads /opt/ventrola/conf.ini through its link"

# --- dpkg in a throw-away root
ROOT="$WORK/root"
TEMPLATE="$SOURCE/packaging/conf.ini.example"
EDITED="$WORK/edited.ini"
printf '[Default]\r\npath_database=/srv/fax/db/\r\npath_repository=/mnt/fax/in/\r\n' >"$EDITED"
freshRoot() {
    rm -rf "$ROOT"
    mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates"
    touch "$ROOT/var/lib/dpkg/status"
}
dpkgr() {
    dpkg --root="$ROOT" --log=/dev/null --force-depends --force-confold --force-script-chrootless "$@" \
        >"$WORK/dpkg.log" 2>&1
}
dpkgOk() { dpkgr "$@" || fail "dpkg $*: $(cat "$WORK/dpkg.log")"; }
installed() { dpkg-query --admindir="$ROOT/var/lib/dpkg" -W -f='${Version} ${Status}' ventrola 2>/dev/null || true; }
leftovers() { find "$ROOT/opt" "$ROOT/etc" -name '*.dpkg-*' ! -name 'conf.ini.dpkg-dist' 2>/dev/null; }
expectPurged() {
    dpkgOk -P ventrola
    [ ! -e "$ROOT/opt/ventrola" ] && [ ! -e "$ROOT/etc/ventrola" ] && [ ! -e "$ROOT/usr/bin/ventrola" ] \
        || fail "$1: purge left $(find "$ROOT/opt" "$ROOT/etc" "$ROOT/usr/bin" 2>/dev/null | tr '\n' ' ')"
}

# The packages of version 1.0 had conf.ini as a conffile in the program folder itself.
OLD="$WORK/old"
mkdir -p "$OLD/DEBIAN" "$OLD/opt/ventrola"
printf 'Package: ventrola\nVersion: %s\nArchitecture: %s\nMaintainer: check <check@localhost>\nDescription: 1.0\n' \
    "$PROJECT" "$(dpkg-deb -f "$DEB" Architecture)" >"$OLD/DEBIAN/control"
echo /opt/ventrola/conf.ini >"$OLD/DEBIAN/conffiles"
cp "$SOURCE/packaging/conf.ini.example" "$OLD/opt/ventrola/conf.ini"
printf '#!/bin/sh\n' >"$OLD/opt/ventrola/ventrola"
chmod 0755 "$OLD/opt/ventrola/ventrola"
dpkg-deb --root-owner-group -b "$OLD" "$WORK/old.deb" >/dev/null

# From 1.0: conf.ini as installed, edited, edited and made writable for everyone (as the README of 1.0
# advised for the column widths), and edited with 1.0 removed since, its conf.ini left.
for case in unedited edited edited-0666 edited-removed; do
    freshRoot
    dpkgOk -i "$WORK/old.deb"
    old="$ROOT/opt/ventrola/conf.ini"
    expected="$TEMPLATE"
    if [ "$case" != unedited ]; then
        cat "$EDITED" >"$old"
        expected="$EDITED"
    fi
    if [ "$case" = edited-0666 ]; then
        chmod 0666 "$old"
    fi
    if [ "$case" = edited-removed ]; then
        dpkgOk -r ventrola
    fi
    dpkgOk -i "$DEB"
    [ "$(installed)" = "$VERSION install ok installed" ] || fail "from 1.0, $case: installed $(installed)"
    conf="$ROOT/etc/ventrola/conf.ini"
    [ "$(readlink "$old")" = /etc/ventrola/conf.ini ] || fail "from 1.0, $case: /opt/ventrola/conf.ini is no link"
    [ -f "$conf" ] && [ ! -L "$conf" ] && cmp -s "$conf" "$expected" \
        || fail "from 1.0, $case: /etc/ventrola/conf.ini is not the one of 1.0"
    [ "$(stat -c %a "$conf")" = 644 ] || fail "from 1.0, $case: /etc/ventrola/conf.ini has mode $(stat -c %a "$conf")"
    if [ "$case" = unedited ]; then
        [ ! -e "$conf.dpkg-dist" ] || fail "from 1.0, unedited: a template kept beside the template"
    else
        cmp -s "$conf.dpkg-dist" "$TEMPLATE" || fail "from 1.0, $case: no template beside the edited conf.ini"
    fi
    [ -z "$(leftovers)" ] || fail "from 1.0, $case: left $(leftovers)"
    expectPurged "from 1.0, $case"
done

# An upgrade from 1.0 that fails halfway (another package holds the manual page) leaves 1.0 installed
# with its edited conf.ini where it was.
OTHER="$WORK/other"
mkdir -p "$OTHER/DEBIAN" "$OTHER/usr/share/man/man1"
printf 'Package: other\nVersion: 1\nArchitecture: all\nMaintainer: check <check@localhost>\nDescription: other\n' \
    >"$OTHER/DEBIAN/control"
echo other | gzip -9n >"$OTHER/usr/share/man/man1/ventrola.1.gz"
dpkg-deb --root-owner-group -b "$OTHER" "$WORK/other.deb" >/dev/null
freshRoot
dpkgOk -i "$WORK/old.deb" "$WORK/other.deb"
cat "$EDITED" >"$ROOT/opt/ventrola/conf.ini"
! dpkgr -i "$DEB" || fail "the upgrade over another package's file succeeded"
grep -q 'also in package other' "$WORK/dpkg.log" || fail "the upgrade failed otherwise: $(cat "$WORK/dpkg.log")"
[ "$(installed)" = "$PROJECT install ok installed" ] || fail "after a failed upgrade: installed $(installed)"
old="$ROOT/opt/ventrola/conf.ini"
[ -f "$old" ] && [ ! -L "$old" ] && cmp -s "$old" "$EDITED" || fail "a failed upgrade lost the edited conf.ini"
[ -z "$(leftovers)" ] || fail "a failed upgrade left $(leftovers)"
echo "package: from 1.0, conf.ini moves to /etc/ventrola, edited or not; a failed upgrade keeps it in place"

# From one commit's package to the next's: it upgrades, and conf.ini is kept through the upgrade and a
# removal, gone on purge.
NEXT="$(VENTROLA_PACKAGE_VERSION="$LATER" bash "$SOURCE/scripts/package.sh" "$WORK/next" | tail -1)"
[ "$(dpkg-deb -f "$NEXT" Version)" = "$LATER" ] || fail "the next package's version is $(dpkg-deb -f "$NEXT" Version)"
freshRoot
dpkgOk -i "$DEB"
conf="$ROOT/etc/ventrola/conf.ini"
cat "$EDITED" >"$conf"
dpkgOk -i "$NEXT"
[ "$(installed)" = "$LATER install ok installed" ] || fail "the next package did not upgrade: installed $(installed)"
cmp -s "$conf" "$EDITED" || fail "an upgrade replaced the edited conf.ini"
[ ! -e "$conf.dpkg-dist" ] && [ -z "$(leftovers)" ] || fail "an upgrade left $(leftovers) $(ls "$conf".* 2>/dev/null)"
[ -x "$ROOT/opt/ventrola/ventrola" ] && [ -L "$ROOT/usr/bin/ventrola" ] || fail "the upgrade lost the program"
dpkgOk -r ventrola
[ ! -e "$ROOT/opt/ventrola/ventrola" ] && [ ! -L "$ROOT/usr/bin/ventrola" ] || fail "remove left the program"
cmp -s "$conf" "$EDITED" || fail "remove took the edited conf.ini"
expectPurged "after a removal"
echo "package: $VERSION upgrades to $LATER keeping the edited conf.ini, through a removal too; gone on purge"
echo "package: 1 passed, 0 failed"
