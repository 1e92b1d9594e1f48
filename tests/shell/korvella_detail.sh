#!/usr/bin/env bash
# The cave detail window of the real program, seen from outside: the program runs on an X server of
# its own with the accessibility bus, over caves made for the check. A cave is opened by a double
# click, edited by the keyboard and saved; a new cave is added; the map button's address is caught
# by a stand-in browser and compared with PROJ's cs2cs; two programs on one shared table folder
# save at once. Every value is read back from the tables by python3-dbfread.
# Usage: korvella_detail.sh PROGRAM XCLOSE   (KV_DETAIL_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_DETAIL_BUS:-}" ]; then
  exec env KV_DETAIL_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_DETAIL_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
table='Cave Table' detail='Cave detail'
step="set-up" pid2="" acts=""
fail() {
  echo "detail check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$detail" >"$work/failed.txt" 2>&1 && keep failed.txt
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      echo "  window on screen: $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
    done
    local p
    for p in $pid $pid2; do
      KV_SPI_PID=$p timeout 15 "$py" "$here/filters_atspi.py" texts ERROR 2>/dev/null | sed "s/^/  box of $p: /" >&2 || true
    done
  fi
  for f in out.log out2.log; do
    [ -f "$work/$f" ] && grep -v 'QAccessibleTable::cellAt' "$work/$f" | sed "s/^/  $f: /" >&2
  done
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  if [ -n "$pid2" ]; then kill "$pid2" 2>/dev/null || true; fi
  exit 1
}
dspi() { "$py" "$here/detail_atspi.py" "$@"; }
outside() { "$py" "$here/detail_outside.py" "$@"; }
field() { outside cave "$tables" "$1" | "$py" -c 'import json,sys; v=json.load(sys.stdin)[sys.argv[1]]; print(v if v is not None else "")' "$2"; }
# type_into TITLE ROLE NAME TEXT: the focus into the edit, its text replaced by TEXT. A history box
# drops its list down when it takes the focus: that list is closed first.
type_into() {
  if [ "$2" = "combo box" ]; then
    # A box's edit takes the focus from a click on its left half, not from the screen reader.
    local at x y
    at=$(spi centre "$1" "$2" "$3") || fail "no $2 \"$3\" in $1"
    read -r x y <<<"$at"
    xdotool mousemove $((x - 20)) "$y" click 1
  else
    spi focus "$1" "$2" "$3" || fail "no $2 \"$3\" in $1"
  fi
  sleep 0.3
  [ "$2" != "combo box" ] || dspi closelist "$1" "$3" || fail "the list of \"$3\" stayed open"
  xdotool key ctrl+a BackSpace
  [ -z "$4" ] || xdotool type --delay 30 -- "$4"
}
# open_cave NUMBER: a double click on the cave's Name cell opens it; waits for the detail window.
open_cave() {
  spi grid "$work/grid.json" || fail "no cave table window with a grid"
  double_click "$(cell_of "$work/grid.json" "$1")"
  window_of "$detail" >/dev/null
  spi window "$detail" || fail "the screen reader has no detail window"
}
today=$(date +%F)
number_tip='~Number or marking of the cave'
name_tip='~Name of the cave'

start_xvfb
# The browser the desktop would start: one that notes the address it was given.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s/url.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" BROWSER="$work/bin/xdg-open"
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR PATH BROWSER
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_detail_caves.py" "$tables" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
spi grid "$work/grid.json" || fail "no cave table window"

# ---- an existing cave
step="open by double click"
open_cave B-10
[ "$(spi text "$detail" text "$number_tip")" = B-10 ] || fail "the number reads $(spi text "$detail" text "$number_tip")"
[ "$(spi text "$detail" text "$name_tip" | sed 's/ *$//')" = 'Grotte de Han' ] || fail "the name reads $(spi text "$detail" text "$name_tip")"
[ "$(spi text "$detail" text '~Synonym of the name' | sed 's/ *$//')" = 'Trou de Han' ] || fail "the synonym is not loaded"
[ "$(spi current "$detail" 'Place, town, or locality' | sed 's/ *$//')" = 'Han-sur-Lesse' ] || fail "the place is not loaded"
labels=$(spi texts "$detail") || fail "no labels in the detail window"
grep -qx 'B-10 Grotte de Han' <<<"$labels" || fail "no number-and-name text 'B-10 Grotte de Han' among: $(tr '\n' '|' <<<"$labels")"
shot detail_open
echo "opened B-10: number, name, synonym, place and the number-and-name text as stored"

step="map"
click_on "$detail" "push button" '~Show coordinates in Google Maps'
for _ in $(seq 100); do [ -s "$work/url.txt" ] && break; sleep 0.1; done
[ -s "$work/url.txt" ] || fail "no address reached the browser"
read -r lat lon <<<"$(outside wgs84 EPSG:2154 906500 6443250)"
outside near "$work/url.txt" "$lat" "$lon" || fail "the map address $(cat "$work/url.txt") is not at $lat $lon"
grep -q '^https://www.google.com/maps?q=' "$work/url.txt" || fail "the address $(cat "$work/url.txt") is not a /maps?q= one"

step="save an existing cave"
type_into "$detail" text '~Synonym of the name' '  Han cave  '
type_into "$detail" text '~Partial depth of the cave (can be different from the total depth, if the cave is part of a bigger system)' 0
click_on "$detail" "push button" Save
gone "$detail"
[ "$(field B-10 CANAMESYN)" = 'Han cave' ] || fail "CANAMESYN is '$(field B-10 CANAMESYN)'"
[ "$(field B-10 CADEPTH2)" = "$(field B-10 CADEPTH)" ] || fail "CADEPTH2 $(field B-10 CADEPTH2) is not CADEPTH $(field B-10 CADEPTH)"
[ "$(field B-10 CAMODDATE)" = "$today" ] || fail "CAMODDATE is $(field B-10 CAMODDATE)"
[ "$(field B-10 CADESCRIP)" = "$(printf 'First line\r\nSecond line with é and ß')" ] || fail "CADESCRIP changed: $(field B-10 CADESCRIP)"
saved=$(outside lastsave "$ini")
[ "$("$py" -c 'import json,sys; print(len(json.loads(sys.argv[1])))' "$saved")" = 12 ] || fail "LastSaveValues holds $saved"
"$py" -c 'import json,sys; d=json.loads(sys.argv[1]); sys.exit(0 if d.get("SavCaLocal")=="Han-sur-Lesse" and d.get("SavCaCyCode")=="BE" else 1)' "$saved" ||
  fail "LastSaveValues holds $saved"
echo "saved B-10: synonym trimmed, CADEPTH2 = CADEPTH, CAMODDATE today, the memo kept, twelve last-save values"

step="a deactivated country"
open_cave L-01
click_on "$detail" "push button" Save
gone "$detail"
[ "$(field L-01 CACYCODE)" = LU ] || fail "the deactivated country became '$(field L-01 CACYCODE)'"
echo "saved L-01 unchanged with its deactivated country"

# ---- the size kept from one opening to the next
step="size kept"
# client_of WINDOW: its client size "W H" as X reports it.
client_of() { xdotool getwindowgeometry --shell "$1" | "$py" -c 'import sys; d=dict(l.strip().split("=",1) for l in sys.stdin if "=" in l); print(d["WIDTH"], d["HEIGHT"])'; }
stored_size() { sed -n "s/^WindowWidth_CAVEDETMAINWIN=\([0-9]*\).*/\1/p; s/^WindowHeight_CAVEDETMAINWIN=\([0-9]*\).*/\1/p" "$ini" | tr '\n' ' ' | sed 's/ $//'; }
first=""
for i in $(seq 20); do
  open_cave B-10
  w=$(window_of "$detail")
  read -r cw ch <<<"$(client_of "$w")"
  read -r fl fr ft fb <<<"$(frame_of "$w")"
  [ "$i" != 1 ] || shot detail_size_first
  "$xclose" "$w" || fail "could not close the detail window"
  gone "$detail"
  outer="$((cw + fl + fr)) $((ch + ft + fb))"
  [ "$(stored_size)" = "$outer" ] || fail "opening $i: stored $(stored_size), the window was $outer outside ($cw x $ch inside, frame $fl $fr $ft $fb)"
  [ -n "$first" ] || first="$cw $ch"
  [ "$cw $ch" = "$first" ] || fail "opening $i: the detail window is $cw x $ch inside, the first was $first"
done
[ "${KV_OUTSIDE_WM:-}" = "" ] || [ "$fl $fr $ft $fb" != "0 0 0 0" ] || fail "no frame round the detail window under ${KV_OUTSIDE_WM}"
open_cave F-77
shot page1_long_texts
"$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
gone "$detail"
echo "opened B-10 20 times: $first inside every time, stored $(stored_size) outside (frame $fl $fr $ft $fb)"

# ---- a new cave
step="add"
act "$table" "menu item" 'Add new cave'
window_of "$detail" >/dev/null
spi window "$detail" || fail "the screen reader has no detail window"
# tab_usable NAME: whether a click on the page tab puts its page in front of page 1 (page 1 is
# brought back afterwards).
tab_usable() {
  local usable=1
  click_on "$detail" "page tab" "$1"
  sleep 0.3
  spi showing "$detail" text "$number_tip" || usable=0
  click_on "$detail" "page tab" 'Definition and situation'
  sleep 0.3
  spi showing "$detail" text "$number_tip" || fail "page 1 did not come back"
  [ "$usable" = 0 ]
}
for t in 'Image links' 'Survey data links' 'Docs links'; do
  ! tab_usable "$t" || fail "the tab $t can be used for a cave without a key"
done
! dspi enabled "$detail" "push button" Print || fail "Print is usable for a cave without a key"
click_on "$detail" "push button" Save
answer ERROR 'Page 1: you must at least enter a name or a number for this cave!' Return
type_into "$detail" text "$number_tip" 'n-99'
type_into "$detail" text "$name_tip" 'Trou Nouveau'
spi choose "$detail" '@BE - ' 'BE - ' || fail "no country BE"
type_into "$detail" "combo box" '~Place, town, or locality' 'Remouchamps'
[ "$(spi current "$detail" 'Place, town, or locality')" = Remouchamps ] || fail "the place box shows $(spi current "$detail" 'Place, town, or locality')"
spi choose "$detail" 'Select the current exploration status' 'Found, not explored' || fail "no status"
shot detail_new
click_on "$detail" "push button" Save
for _ in $(seq 50); do [ "$(spi text "$detail" text '' 2>/dev/null)" != "" ] && break; sleep 0.1; done
[ "$(field N-99 CAINTKEY)" = 42 ] || fail "the new cave's key is $(field N-99 CAINTKEY), not 42"
[ "$(field N-99 CALOCAL)" = Remouchamps ] || fail "CALOCAL is $(field N-99 CALOCAL)"
spi window "$detail" || fail "the window closed after the first save of a new cave"
for t in 'Image links' 'Survey data links' 'Docs links'; do
  tab_usable "$t" || fail "the tab $t cannot be used after the save"
done
dspi enabled "$detail" "push button" Print || fail "Print is not usable after the save"
[ "$(outside remembered "$tables" CBCALOCAL)" = '["Han-sur-Lesse", "Moestroff", "Remouchamps"]' ] ||
  fail "EDITSTR.DBF remembers $(outside remembered "$tables" CBCALOCAL) for the place"
click_on "$detail" "push button" Close
gone "$detail"
echo "added N-99: 4065 first, then key 42, the window open, links and Print usable, the place remembered"

# ---- two programs on one table folder
step="a second program"
home2="$work/home2"
mkdir -p "$home2"
ln -s "$tables" "$home2/DBFFiles"
cp "$ini" "$home2/Korvella.INI"
sed -i 's/^ReindexAtStart=1/ReindexAtStart=0/' "$home2/Korvella.INI"
# Another caver's session: a runtime folder of its own (the program runs once per session).
mkdir -p "$work/run2"
chmod 700 "$work/run2"
KORVELLA_HOME="$home2" XDG_RUNTIME_DIR="$work/run2" QT_QPA_PLATFORM=xcb "$program" >>"$work/out2.log" 2>&1 &
pid2=$!
main2=""
for _ in $(seq 300); do
  kill -0 "$pid2" 2>/dev/null || fail "the second program ended during start-up"
  main2=$(xdotool search --all --onlyvisible --pid "$pid2" --name "$title" 2>/dev/null | head -n 1 || true)
  [ -n "$main2" ] && break
  sleep 0.1
done
[ -n "$main2" ] || fail "the second program shows no main window"
sleep 2
KV_SPI_PID=$pid2 "$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the second program's navigation item"
KV_SPI_PID=$pid2 spi grid "$work/grid2.json" || fail "no cave table window in the second program"
# new_cave PID NUMBER: Add in that program, the cave filled in, Save not yet pressed.
new_cave() {
  KV_SPI_PID=$1 "$py" "$here/cavetable_atspi.py" press "menu item" 'Add new cave' >>"$work/act.log" 2>&1 &
  acts="$acts $!"
  raise_window "$(window_of "$detail" "$1")"
  export KV_SPI_PID=$1
  spi window "$detail" || fail "no detail window in $1"
  type_into "$detail" text "$number_tip" "$2"
  type_into "$detail" text "$name_tip" "Cave $2"
  spi choose "$detail" '@BE - ' 'BE - ' || fail "no country BE"
  type_into "$detail" "combo box" '~Place, town, or locality' 'Sprimont'
  spi choose "$detail" 'Select the current exploration status' 'Not known' || fail "no status"
  unset KV_SPI_PID
}
new_cave "$pid" T-1
new_cave "$pid2" T-2
# Both Save buttons pressed through the screen reader, one right after the other: the windows
# overlap, and without a window manager nothing brings one to the front.
KV_SPI_PID=$pid dspi press "$detail" "push button" Save >>"$work/act.log" 2>&1 &
s1=$!
KV_SPI_PID=$pid2 dspi press "$detail" "push button" Save >>"$work/act.log" 2>&1 &
s2=$!
wait "$s1" "$s2" || fail "a Save button could not be pressed"
for _ in $(seq 50); do
  k1=$(field T-1 CAINTKEY 2>/dev/null || true) k2=$(field T-2 CAINTKEY 2>/dev/null || true)
  [ -n "$k1" ] && [ -n "$k2" ] && break
  sleep 0.1
done
[ -n "$k1" ] && [ -n "$k2" ] || fail "the two new caves are not both in the table: $(outside caves "$tables")"
[ "$k1" != "$k2" ] || fail "both new caves got key $k1"
echo "two programs: new caves with keys $k1 and $k2"
for p in "$pid" "$pid2"; do
  KV_SPI_PID=$p dspi press "$detail" "push button" Close || fail "no Close in $p"
  gone "$detail" "$p"
done

step="two programs update"
update_cave() {
  export KV_SPI_PID=$1
  spi grid "$work/grid.json" || fail "no grid in $1"
  double_click "$(cell_of "$work/grid.json" "$2")"
  raise_window "$(window_of "$detail" "$1")"
  spi window "$detail" || fail "no detail window in $1"
  type_into "$detail" text '~Synonym of the name' "$3"
  dspi press "$detail" "push button" Save || fail "no Save in $1"
  gone "$detail" "$1"
  unset KV_SPI_PID
}
raise_window "$main"
update_cave "$pid" F-77 'From the first'
raise_window "$main2"
update_cave "$pid2" B-10 'From the second'
[ "$(field F-77 CANAMESYN)" = 'From the first' ] || fail "the first program's update is lost: $(field F-77 CANAMESYN)"
[ "$(field B-10 CANAMESYN)" = 'From the second' ] || fail "the second program's update is lost: $(field B-10 CANAMESYN)"
echo "two programs: both updates kept"

step="close"
kill "$pid2" 2>/dev/null || true
pid2=""
close_confirmed "$main" "$ini"
for a in $acts; do kill "$a" 2>/dev/null || true; done
echo "detail check passed"
