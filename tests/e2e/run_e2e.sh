#!/usr/bin/env bash
# The real program in a real X session (Xvfb with a window manager), driven with real X events:
# the road of a new fax, search, sort, preview, close; the arrival latency over 20 drops; and a start
# without conf.ini. Usage: run_e2e.sh BUILD_DIR
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
OUT="$BUILD/e2e"
mkdir -p "$OUT"
WORK="$(mktemp -d)"
PROGRAM="$WORK/program"; REPO="$WORK/in"; DB="$WORK/db"; STAGE="$WORK/stage"
mkdir -p "$PROGRAM" "$REPO" "$DB" "$STAGE"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "E2E FAILED: $*"; exit 1; }
now_ms() { date +%s%3N; }

# --- a program folder, two faxes with details, and faxes waiting to arrive
cp "$BUILD/ventrola" "$BUILD/ventrola-render" "$PROGRAM/"
printf '[Default]\r\npath_database=%s/\r\npath_repository=%s/\r\n' "$DB" "$REPO" > "$PROGRAM/conf.ini"
cp "$PROGRAM/conf.ini" "$WORK/conf.before"
names=("old-1.pdf" "old-2.pdf" "new.pdf" "latin.pdf" "nbsp.pdf" "fifo-record.pdf")
for i in $(seq 1 20); do names+=("drop-$i.pdf"); done
QT_QPA_PLATFORM=offscreen "$BUILD/ventrola-sample-faxes" "$STAGE" "${names[@]}" 2>/dev/null
mv "$STAGE/old-1.pdf" "$STAGE/old-2.pdf" "$REPO/"
printf '{"keys":"prima nota|Comune di Bologna|Protocollo"}' > "$DB/old-1.pdf.rsx"
printf '{"keys":"seconda nota|Banca Centrale|Contabilita"}' > "$DB/old-2.pdf.rsx"
# A FIFO where a record should be: reading it must never block the start.
mv "$STAGE/fifo-record.pdf" "$REPO/"
mkfifo "$DB/fifo-record.pdf.rsx"

# --- an X session with a window manager; Xvfb picks a free display itself, as another session may run
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 & PIDS+=($!)
for _ in $(seq 1 300); do [ -s "$WORK/display" ] && break; sleep 0.05; done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$WORK/display")"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 & PIDS+=($!)
for _ in $(seq 1 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done

find_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
wait_window() { # NAME TIMEOUT_MS -> prints the window id
    local deadline=$(( $(now_ms) + $2 )) id=""
    while [ -z "$id" ] && [ "$(now_ms)" -lt "$deadline" ]; do id="$(find_window "$1")"; [ -z "$id" ] && sleep 0.02; done
    echo "$id"
}
wait_gone() { # NAME TIMEOUT_MS
    local deadline=$(( $(now_ms) + $2 ))
    while [ -n "$(find_window "$1")" ]; do [ "$(now_ms)" -lt "$deadline" ] || return 1; sleep 0.05; done
}
shot() { import -window root "$1"; }
# Waits until the program's window thread has used no CPU for three looks in a row, 100 ms apart: a
# reload after a dialog has finished. A busy machine delays it; a fixed pause would guess.
wait_idle() {
    local last="" same=0 now deadline=$(( $(now_ms) + 20000 ))
    while [ "$same" -lt 3 ] && [ "$(now_ms)" -lt "$deadline" ]; do
        now="$(awk '{ print $14 + $15 }' "/proc/$APP/task/$APP/stat" 2>/dev/null)"
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last="$now"; fi
        sleep 0.1
    done
}
# Takes screenshots until the pixel at X,Y has COLOUR (srgb(...)), for at most 15 s; prints the last colour.
until_pixel() { # FILE X Y COLOUR
    local got="" deadline=$(( $(now_ms) + 15000 ))
    while :; do
        shot "$1"; got="$(pixel "$1" "$2" "$3")"
        [ "$got" = "$4" ] || [ "$(now_ms)" -ge "$deadline" ] && break
        sleep 0.2
    done
    echo "$got"
}
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
# Mean brightness (0..1) of a strip of the screen; text makes it darker.
brightness() { convert "$1" -crop "$2" -colorspace Gray -format "%[fx:mean]" info:; }

# A start that must refuse: the message box, closed with Enter, then a non-zero exit and the program
# folder as it was. Usage: expect_refusal WHAT FOLDER COMMAND...
expect_refusal() {
    local what="$1" folder="$2"; shift 2
    local before; before="$(ls -lA "$folder")"
    "$@" 2>/dev/null & local pid=$!
    local box; box="$(wait_window Ventrola 10000)"
    [ -n "$box" ] || fail "no message box with $what"
    xdotool windowactivate --sync "$box" key Return
    local status=0; wait "$pid" || status=$?
    [ "$status" -ne 0 ] || fail "exit status 0 with $what"
    [ "$(ls -lA "$folder")" = "$before" ] || fail "the program folder changed with $what"
    echo "$what: message shown, exit status $status, nothing created"
}

BARE="$WORK/bare"; mkdir -p "$BARE"; cp "$BUILD/ventrola" "$BARE/"
expect_refusal "no conf.ini" "$BARE" "$BARE/ventrola"
# A conf.ini that cannot be read is refused with a message of its own; root reads anything, so this runs as nobody.
if [ "$(id -u)" -eq 0 ]; then
    LOCKED="$WORK/locked"; mkdir -p "$LOCKED"; cp "$BUILD/ventrola" "$LOCKED/"
    printf '[Default]\r\npath_database=%s/db/\r\n' "$LOCKED" > "$LOCKED/conf.ini"
    chmod 000 "$LOCKED/conf.ini"; chmod 755 "$WORK" "$LOCKED"
    expect_refusal "an unreadable conf.ini" "$LOCKED" \
        setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp "$LOCKED/ventrola"
fi

# --- the main window
# Under an address-space limit, as an attacker's files must not push it past one.
(ulimit -v 4194304; exec "$PROGRAM/ventrola") 2>/dev/null & APP=$!; PIDS+=($APP)
main="$(wait_window Ventrola 30000)"
[ -n "$main" ] || fail "the main window did not show"
wait_idle
# The client area's origin on the screen, below the window manager's title bar.
OX="$(xwininfo -id "$main" | awk '/Absolute upper-left X/ { print $4 }')"
OY="$(xwininfo -id "$main" | awk '/Absolute upper-left Y/ { print $4 }')"
import -window "$main" "$OUT/main-window.png"

# --- the road of a new fax
mv "$STAGE/new.pdf" "$REPO/"
t0=$(now_ms)
dialog="$(wait_window 'Nuovo fax in arrivo!' 15000)"
[ -n "$dialog" ] || fail "no new-fax dialog"
echo "new fax: dialog after $(( $(now_ms) - t0 )) ms"
xdotool windowactivate --sync "$dialog"
wait_idle   # the viewer draws the fax
import -window "$dialog" "$OUT/new-fax-dialog.png"
xdotool key Tab; xdotool type --delay 120 "Com"
xdotool key Tab; xdotool type --delay 60 "Protocollo"
xdotool key Tab; xdotool type --delay 60 "urgente"
xdotool key Tab Tab space
wait_gone 'Nuovo fax in arrivo!' 15000 || fail "the dialog did not close on Salva"
record="$(cat "$DB/new.pdf.rsx")"
[ "$record" = '{"keys":"urgente|Comune di Bologna|Protocollo"}' ] || fail "record on disk: $record"
echo "record on disk: $record"

# --- names as fax servers write them: Latin-1 bytes, and a no-break space. The details must land
# under the fax's own bytes, and no other record may change.
others="$(cat "$DB/old-1.pdf.rsx" "$DB/old-2.pdf.rsx" "$DB/new.pdf.rsx")"
odd_fax() { # STAGED NAME SENDER
    # The list is rebuilt after the last dialog closed; a fax landing before that is listed, not offered.
    wait_idle
    mv "$STAGE/$1" "$REPO/$2"
    local d; d="$(wait_window 'Nuovo fax in arrivo!' 15000)"
    [ -n "$d" ] || fail "no new-fax dialog for $1"
    xdotool windowactivate --sync "$d"
    wait_idle
    xdotool key Tab; xdotool type --delay 40 "$3"
    xdotool key Tab; xdotool type --delay 40 "Protocollo"
    xdotool key Tab; xdotool type --delay 40 "nome strano"
    xdotool key Tab Tab space
    wait_gone 'Nuovo fax in arrivo!' 15000 || fail "the dialog for $1 did not close on Salva"
    local got; got="$(cat "$DB/$2.rsx" 2>/dev/null || true)"
    [ "$got" = "{\"keys\":\"nome strano|$3|Protocollo\"}" ] || fail "record of $1: '$got'"
}
odd_fax latin.pdf "caff"$'\xe8'".pdf" "Studio Rossi"
odd_fax nbsp.pdf "nota"$'\xc2\xa0'"bene.pdf" "Banca Centrale"
[ "$(find "$DB" -maxdepth 1 -type f | wc -l)" -eq 5 ] || fail "records in the database: $(ls "$DB" | tr '\n' ' ')"
[ "$(cat "$DB/old-1.pdf.rsx" "$DB/old-2.pdf.rsx" "$DB/new.pdf.rsx")" = "$others" ] || fail "another record changed"
echo "odd names: Latin-1 and no-break space saved under their own bytes"

# --- hostile files: a PDF whose page tree contains itself, a page 1 x 14400 points, a FIFO named like a
# fax. The dialog still opens at once and closes at once; the FIFO is never listed nor opened.
mkfifo "$REPO/pipe.pdf.part" && mv "$REPO/pipe.pdf.part" "$REPO/pipe.pdf"
for hostile in loop tall; do
    wait_idle   # the rebuild after the last dialog, as above
    cp "$(dirname "${BASH_SOURCE[0]}")/hostile/$hostile.pdf" "$STAGE/$hostile.part"
    mv "$STAGE/$hostile.part" "$REPO/hostile-$hostile.pdf"
    t0=$(now_ms)
    d="$(wait_window 'Nuovo fax in arrivo!' 15000)"
    [ -n "$d" ] || fail "no dialog for the hostile $hostile.pdf"
    opened=$(( $(now_ms) - t0 ))
    sleep 0.5
    t0=$(now_ms)
    xdotool windowactivate --sync "$d" key alt+F4
    wait_gone 'Nuovo fax in arrivo!' 15000 || fail "the dialog for $hostile.pdf did not close"
    echo "hostile $hostile.pdf: dialog after $opened ms, closed after $(( $(now_ms) - t0 )) ms"
done
kill -0 $APP || fail "the program ended with hostile files"

# Grid geometry on screen: client origin + 8,88 (twips 120,1320); first data row just below the header.
GX=$((OX + 8)); GY=$((OY + 88))
wait_idle
# --- search: the new fax is the one row left, the empty area turns light yellow
xdotool mousemove $((OX + 376 + 90)) $((OY + 16 + 36)) click 1   # the search box
xdotool type --delay 40 "urgente"; xdotool key Return
yellow="$(until_pixel "$WORK/search.png" $((GX + 300)) $((GY + 400)) "srgb(255,255,128)")"
[ "$yellow" = "srgb(255,255,128)" ] || fail "filtered grid background: $yellow"
row1="$(brightness "$WORK/search.png" 200x14+$((GX + 4))+$((GY + 26)))"
row2="$(brightness "$WORK/search.png" 200x14+$((GX + 4))+$((GY + 44)))"
import -window "$main" "$OUT/search.png"
awk -v a="$row1" -v b="$row2" 'BEGIN { exit !(a < b - 0.02) }' || fail "the found row is not listed ($row1 vs $row2)"
echo "search: one row listed, background $yellow"
# The back arrow lists everything again.
xdotool mousemove $((OX + 376 + 248)) $((OY + 16 + 32)) click 1
grey="$(until_pixel "$WORK/reset.png" $((GX + 300)) $((GY + 400)) "srgb(224,224,224)")"
[ "$grey" = "srgb(224,224,224)" ] || fail "background after reset: $grey"
echo "reset: background $grey"

# --- sort: a release on the "Mittente" header
xdotool mousemove $((GX + 240)) $((GY + 10)) click 1
wait_idle
kill -0 $APP || fail "the program ended after a sort"
import -window "$main" "$OUT/sorted.png"

# --- a click on a row shows its fax in the viewer (a white page where the window was grey)
xdotool mousemove $((GX + 60)) $((GY + 34)) click 1
page="$(until_pixel "$WORK/preview.png" $((OX + 680 + 220)) $((OY + 120)) "srgb(255,255,255)")"
[ "$page" = "srgb(255,255,255)" ] || fail "no preview: $page"
import -window "$main" "$OUT/preview.png"
echo "preview: shown"
xdotool mousemove $((GX + 60)) $((GY + 600)) click 1   # the free area clears
wait_idle

# --- arrival latency over 20 drops
max=0
for i in $(seq 1 20); do
    mv "$STAGE/drop-$i.pdf" "$REPO/"
    t0=$(now_ms)
    d="$(wait_window 'Nuovo fax in arrivo!' 15000)"
    [ -n "$d" ] || fail "no dialog for drop $i"
    latency=$(( $(now_ms) - t0 ))
    [ "$latency" -gt "$max" ] && max=$latency
    # Escape leaves it open; the close box ends it like "Annulla".
    xdotool windowactivate --sync "$d" key Escape
    sleep 0.1
    [ -n "$(find_window 'Nuovo fax in arrivo!')" ] || fail "Escape closed dialog $i"
    xdotool windowactivate --sync "$d" key alt+F4
    wait_gone 'Nuovo fax in arrivo!' 15000 || fail "dialog $i did not close"
    # A fax that lands before the list is rebuilt after a dialog is listed without being offered;
    # the rebuild lists drop i, which leaves its empty record: then the next drop is a new arrival.
    for _ in $(seq 1 300); do [ -e "$DB/drop-$i.pdf.rsx" ] && break; sleep 0.05; done
    wait_idle
done
# A figure, not a check: how fast is the benchmark's to judge, on a machine that may be busy.
echo "arrival latency over 20 drops: max $max ms"

# --- closing writes the column widths
xdotool windowactivate --sync "$main" key alt+F4
for _ in $(seq 1 400); do kill -0 $APP 2>/dev/null || break; sleep 0.05; done
kill -0 $APP 2>/dev/null && fail "the program did not end on close"
grep -q $'^\[ListWidth\]\r$' "$PROGRAM/conf.ini" || fail "no widths in conf.ini"
order="$(grep -o '^Col[0-9]' "$PROGRAM/conf.ini" | tr '\n' ' ')"
[ "$order" = "Col4 Col3 Col2 Col1 " ] || fail "width order: $order"
echo "close: widths saved ($order)"
echo "$max" > "$OUT/latency-max-ms"
echo "e2e: 1 passed, 0 failed"
