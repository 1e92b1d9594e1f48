#!/usr/bin/env bash
# The cave table window of the real program, seen from outside as a screen reader and a user see
# it: the program runs on an X server of its own with a session bus and the accessibility bus, its
# cave table holds six caves made for the check. Read through AT-SPI and on screenshots: the title
# with the count, the captions, the rows in number order, the colours, status icons and link
# ticks; by mouse and keys: sorting by the Name caption both ways, the message of the status
# caption, the quick positioning on a number, select all, the detail window by a double click.
# After the close the settings file holds the order and the column order; a moved column, a width
# and an order written there are applied at the next opening, and an order that names no tag
# gives the number order.
# Usage: korvella_cavetable.sh PROGRAM XCLOSE
#        (KV_CAVETABLE_SHOTS=FOLDER keeps the pictures and what the screen reader read)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
# A session bus of its own: the accessibility bus is started through it.
if [ -z "${KV_CAVETABLE_BUS:-}" ]; then
  exec env KV_CAVETABLE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI
step="set-up"
fail() {
  echo "cave table check FAILED ($step): $*" >&2
  [ -f "$work/out.log" ] && sed 's/^/  program: /' "$work/out.log" >&2
  exit 1
}
spi() { "$py" "$here/cavetable_atspi.py" "$@"; }
shot() {
  import -window root "$work/$1.png" || fail "no screenshot"
  if [ -n "${KV_CAVETABLE_SHOTS:-}" ]; then mkdir -p "$KV_CAVETABLE_SHOTS" && cp "$work/$1.png" "$KV_CAVETABLE_SHOTS/"; fi
}
# json FILE EXPRESSION: a value of the grid read before, by a Python expression over `g` (the grid)
# and `e` (what the fixture writer expects); `col(name)` is a caption's column.
json() {
  "$py" - "$work/$1.json" "$work/expect.json" "$2" <<'PY'
import json, sys
g = json.load(open(sys.argv[1], encoding='utf-8'))
e = json.load(open(sys.argv[2], encoding='utf-8'))
def col(name):
    return [c['name'].strip() for c in g['captions']].index(name)
def numbers():
    return [r[col('Number')]['name'].strip() for r in g['rows']]
def centre(ext):
    return '%d %d' % (ext[0] + ext[2] // 2, ext[1] + ext[3] // 2)
v = eval(sys.argv[3])
print(v if isinstance(v, str) else json.dumps(v))
PY
}
# grid NAME: the grid as a screen reader has it now, kept as NAME.json.
grid() {
  spi grid "$work/$1.json" || fail "no cave table window with a grid"
  if [ -n "${KV_CAVETABLE_SHOTS:-}" ]; then mkdir -p "$KV_CAVETABLE_SHOTS" && cp "$work/$1.json" "$KV_CAVETABLE_SHOTS/"; fi
}
# rows_become NAME WANT: waits until the rows stand in the order WANT (JSON list of numbers).
rows_become() {
  local got=""
  for _ in $(seq 50); do
    grid "$1"
    got=$(json "$1" 'numbers()')
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "the rows stand as $got, not as $2"
}
# The pointer's moves are not waited for (a move to where it stands would never be seen): XTEST
# keeps the move and the clicks in their order.
# click "X Y", double_click "X Y"
click() { local x y; read -r x y <<<"$1"; xdotool mousemove "$x" "$y" click 1; }
double_click() { local x y; read -r x y <<<"$1"; xdotool mousemove "$x" "$y" click --repeat 2 --delay 60 1; }
# ini_set SECTION KEY VALUE: written into the settings file as the program writes it (CR LF).
ini_set() {
  "$py" - "$ini" "$@" <<'PY'
import sys
path, section, key, value = sys.argv[1:5]
text = open(path, encoding='cp1252', newline='').read().replace('\r\n', '\n')
lines, out, current, done = text.split('\n'), [], None, False
for line in lines:
    if line.startswith('['):
        if current == section and not done:
            out.insert(len(out) - (1 if out and out[-1] == '' else 0), '%s=%s' % (key, value))
            done = True
        current = line.strip()[1:-1]
    elif current == section and line.split('=', 1)[0] == key:
        line, done = '%s=%s' % (key, value), True
    out.append(line)
if not done:
    while out and out[-1] == '':
        out.pop()
    if current != section:
        out += ['', '[%s]' % section]
    out.append('%s=%s' % (key, value))
open(path, 'w', encoding='cp1252', newline='').write('\r\n'.join(out).rstrip('\r\n') + '\r\n')
PY
}
# ini_get SECTION [KEY]: the key's value, or the section's key names in their order.
ini_get() {
  "$py" - "$ini" "$@" <<'PY'
import sys
section, keys = None, []
for line in open(sys.argv[1], encoding='cp1252').read().splitlines():
    if line.startswith('['):
        section = line.strip()[1:-1]
    elif section == sys.argv[2] and '=' in line:
        key, value = line.split('=', 1)
        if len(sys.argv) > 3 and key == sys.argv[3]:
            print(value)
            sys.exit(0)
        keys.append(key)
print('' if len(sys.argv) > 3 else ' '.join(keys))
PY
}
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
open_cave_table() {
  spi press "push button" "Table of caves" || fail "the navigation item could not be pressed"
  grid "$1"
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR
# Qt takes up the accessibility bus only when it is there as the program starts.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

# ---- the tables: made by the program at a first run, then refilled with the check's caves and
# re-indexed by the program at its next start.
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_cave_table.py" "$home/DBFFiles" "$work/expect.json" || fail "the fixture writer failed"
ini_set Default ReindexAtStart 1

# ---- the window as it opens
step="opening"
start_answered "$title"
case "$boxes" in *"[Re-index of files]"*) ;; *) fail "no re-index at start: $boxes" ;; esac
open_cave_table open
want_title="Cave Table - Number of caves:   $(json open 'str(e["count"])')"
[ "$(json open 'g["window"].strip()')" = "Cave Table" ] || fail "window titled $(json open 'g["window"]')"
[ "$(json open 'str(any(t == "'"$want_title"'" for t in g["titles"]))')" = "True" ] ||
  fail "no title \"$want_title\" for a screen reader: $(json open 'g["titles"]')"
want='["D", "T", "I", "ST", "Number", "CdeZone", "Name", "System", "Tot.Dep", "Tot.Len", "Cntry", "Prov/Dept", "Place", "Massif", "Region", "Perspect", "XCoord", "YCoord", "ZCoord", "Coor.Sys", "Explo", "Type Entr.", "PrevNo1", "Author", "Date Reg", "Date Mod", "Map"]'
got=$(json open '[c["name"].strip() for c in sorted(g["captions"], key=lambda c: c["extents"][0])]')
[ "$got" = "$want" ] || fail "captions $got"
[ "$(json open 'numbers()')" = "$(json open 'e["by_number"]')" ] || fail "rows $(json open 'numbers()') not in number order"
shot open
"$py" "$here/cavetable_screen.py" rows "$work/open.png" "$work/open.json" "$work/expect.json" ||
  fail "colours, status icons or link ticks are wrong (above)"
echo "opened: title, 27 captions, rows in number order, colours, icons and ticks"


# ---- sorting by caption
step="sorting"
name_caption=$(json open 'centre(g["captions"][col("Name")]["extents"])')
click "$name_caption"
rows_become name_down "$(json open 'list(reversed(e["by_name"]))')"
# A second press on the same spot within the double-click time (400 ms) is a double click, which
# a caption takes as no click: one quick read of the rows above could make it so.
sleep 0.5
click "$name_caption"
rows_become name_up "$(json open 'e["by_name"]')"
click "$(json open 'centre(g["captions"][col("ST")]["extents"])')"
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^ERROR$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && modal "$box" && break
  box=""
  sleep 0.1
done
[ -n "$box" ] || fail "the ST caption gave no box"
spi texts ERROR | grep -xF 'Ooops - sorting on this column is not possible!' >/dev/null || fail "the ST box says $(spi texts ERROR)"
press "$box" Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^ERROR$' >/dev/null 2>&1 || break; sleep 0.1; done
rows_become after_st "$(json open 'e["by_name"]')"
echo "sorting: Name Z to A, A to Z; the ST caption's box 4022"

# ---- quick positioning on number 12
step="quick positioning"
edit=$(spi extents text "Nr:") || fail "no number edit"
read -r ex ey _ eh <<<"$edit"
# The focus by the screen reader, not by a click: a click just before the double click would make
# three, and the third gave the edit the focus back after the search.
spi focus text "Nr:" || fail "the number edit does not take the focus"
spi focused text || fail "the number edit does not take the focus"
press "$main" 1
press "$main" 2
double_click "$((ex + 10)) $((ey + eh / 2))"
current=""
for _ in $(seq 50); do
  grid search
  current=$(json search '[r[col("Number")]["name"].strip() for r in g["rows"] if any(c["focused"] for c in r)]')
  [ "$current" = '["12"]' ] && break
  sleep 0.1
done
[ "$current" = '["12"]' ] || fail "the current row is $current after the search for 12"
echo "quick positioning: 12 found"

# ---- select all
step="select all"
spi focused table || fail "the grid does not have the focus after the search"
shot before_all
press "$main" ctrl+a
# The grid keeps its row selection itself: the screen shows it.
grid all
selected=0
for _ in $(seq 30); do
  sleep 0.1
  shot all
  if "$py" "$here/cavetable_screen.py" selected "$work/all.png" "$work/all.json" "$work/before_all.png" 2>"$work/selected.txt"; then
    selected=1
    break
  fi
done
[ "$selected" -eq 1 ] || fail "the screen does not show every row selected after Ctrl+A: $(cat "$work/selected.txt")"
echo "select all: every row selected"

# ---- the detail window by a double click
step="double click"
double_click "$(json all 'centre(g["rows"][-1][col("Name")]["extents"])')"
detail=""
for _ in $(seq 50); do
  detail=$(xdotool search --onlyvisible --name '^Cave detail *$' 2>/dev/null | head -n 1 || true)
  [ -n "$detail" ] && break
  sleep 0.1
done
[ -n "$detail" ] || fail "a double click on a row opened no window titled Cave detail"
modal "$detail" || fail "the detail window is not modal"
"$xclose" "$detail" || fail "could not close the detail window"
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Cave detail *$' >/dev/null 2>&1 || break; sleep 0.1; done
! xdotool search --onlyvisible --name '^Cave detail *$' >/dev/null 2>&1 || fail "the detail window did not close"
echo "double click: Cave detail opened and closed"

step="close"
close_confirmed "$main" "$ini"
order=$(ini_get Default Indexorder)
[ "${order^^}" = CAVEMAINX4 ] || fail "Indexorder after sorting by Name: $order"
positions=$(ini_get ColPos_CAVEBROWSERWIN)
[ "$(wc -w <<<"$positions")" -eq 27 ] || fail "ColPos_CAVEBROWSERWIN holds $(wc -w <<<"$positions") entries: $positions"
echo "close: Indexorder and 27 column positions stored"

# ---- a layout and an order written by hand, applied at the next opening
step="stored layout"
"$py" - "$ini" <<'PY' || fail "could not move CAMAP in the settings file"
import sys
path = sys.argv[1]
text = open(path, encoding='cp1252', newline='').read()
lines, out, section = text.split('\r\n'), [], None
for line in lines:
    if line.startswith('['):
        section = line.strip()[1:-1]
        out.append(line)
        if section == 'ColPos_CAVEBROWSERWIN':
            out.append('CAMAP=1')  # only the order of the keys counts
        continue
    if section == 'ColPos_CAVEBROWSERWIN' and line.startswith('CAMAP='):
        continue
    out.append(line)
open(path, 'w', encoding='cp1252', newline='').write('\r\n'.join(out))
PY
ini_set ColWidth_CAVEBROWSERWIN CANAME 200
ini_set Default Indexorder CaveMainXK
start_answered "$title"
open_cave_table stored
shot stored
first=$(json stored '[c["name"].strip() for c in sorted(g["captions"], key=lambda c: c["extents"][0])][0]')
[ "$first" = "Map" ] || fail "the first column is $first, not the Map column moved there"
width=$(json stored 'str(g["captions"][col("Name")]["extents"][2])')
[ "$width" = "200" ] || fail "the Name column is $width pixels wide, not the 200 stored"
[ "$(json stored 'numbers()')" = "$(json stored 'e["by_z_down"]')" ] ||
  fail "rows $(json stored 'numbers()') not in the Z order as built (downwards)"
close_confirmed "$main" "$ini"
echo "stored layout: Map first, Name 200 wide, the Z order downwards"

step="order without a tag"
ini_set Default Indexorder nonsense
start_answered "$title"
open_cave_table nonsense
[ "$(json nonsense 'numbers()')" = "$(json nonsense 'e["by_number"]')" ] || fail "rows $(json nonsense 'numbers()') not in number order"
# ---- the navigation bar widened: the cave table window stays inside the main window
step="bar widened"
read -r bx by bw bh <<<"$(spi extents "push button" "Table of caves")" || fail "no bar item"
read -r mx my mw mh <<<"$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^[XYWIDTHEG]*=//p' | tr '\n' ' ')"
# The splitter's handle is just right of the bar's pane, a few pixels past its items.
handle=""
for dx in 2 4 6 8 10 12; do
  xdotool mousemove $((bx + bw + dx)) $((by + bh / 2))
  sleep 0.1
  # The pointer over the handle shows the sizing cursor; a drag from there moves it.
  xdotool mousedown 1 mousemove_relative -- 200 0 mouseup 1
  sleep 0.5
  read -r nx _ nw _ <<<"$(spi extents "push button" "Table of caves")"
  if [ "$nw" -gt "$bw" ]; then handle=$dx; break; fi
done
[ -n "$handle" ] || fail "the bar could not be widened by its splitter"
grid widened
# The grid reaches to the form's right margin, the Close button's column: the grid whole inside
# the main window means the window's right part is in view.
read -r gx gy gw gh <<<"$(json widened '" ".join(str(v) for v in g["extents"])')"
shot bar_widened
[ $((gx + gw)) -le $((mx + mw)) ] && [ $((gy + gh)) -le $((my + mh)) ] ||
  fail "the grid ($gx,$gy ${gw}x$gh) reaches out of the main window ($mx,$my ${mw}x$mh) after the bar was widened to $nw"
echo "bar widened from $bw to $nw: the grid ($gx,$gy ${gw}x$gh) inside the main window ($mx,$my ${mw}x$mh)"

close_confirmed "$main" "$ini"
order=$(ini_get Default Indexorder)
[ "${order^^}" = CAVEMAINX1 ] || fail "Indexorder after an order naming no tag: $order"
echo "order without a tag: number order"
echo "cave table check passed"
