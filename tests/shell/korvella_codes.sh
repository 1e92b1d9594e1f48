#!/usr/bin/env bash
# The country codes window of the real program, seen from outside: the program runs on an X server
# of its own with the accessibility bus, over the tables of its first start (the demonstration cave
# among them). A country is added, refused as a duplicate, refused as in use by the demonstration
# cave, and deactivated in the grid; every change is read back by python3-dbfread.
# Usage: korvella_codes.sh PROGRAM XCLOSE   (KV_CODES_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_CODES_BUS:-}" ]; then
  exec env KV_CODES_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_CODES_SHOTS:-}
. "$here/atspi_common.sh"
ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
export HOME="$work/user"
mkdir -p "$HOME"
list='Maintenance of country codes' detail='Detail Country Codes'
step="set-up" acts=""
fail() {
  echo "codes check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$list" >"$work/failed.txt" 2>&1 && keep failed.txt
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
lo() { "$py" "$here/links_outside.py" "$@"; }
# countries: every country as dbfread reads it, "CODE|DESCRIPTION|T or F" a line (read whole
# first, so a grep that stops early does not break the reader's pipe).
countries() {
  local all
  all=$(read_countries) || fail "dbfread could not read COUNTRIES.DBF"
  printf '%s\n' "$all"
}
read_countries() {
  "$py" - "$tables" <<'PY'
import dbfread, os, sys
folder = sys.argv[1]
path = next(os.path.join(folder, n) for n in os.listdir(folder) if n.upper() == 'COUNTRIES.DBF')
for r in dbfread.DBF(path, encoding='cp1252', load=True).records:
    print('%s|%s|%s' % (r['CYCODE'].strip(), r['CYDESCR'].strip(), 'T' if r['CYDEACT'] else 'F'))
PY
}

# detail_typed CODE DESCRIPTION: the Add button's dialog, filled by keys and saved with Return.
detail_typed() {
  act "$list" "push button" 'Add'
  local d
  d=$(window_of "$detail")
  sleep 0.5
  xdotool type --delay 40 "$1"
  press "$d" Tab
  xdotool type --delay 40 "$2"
  press "$d" Return
}
# list_grid: the list window's grid as the screen reader reads it, into grid.json.
list_grid() { lo grid "$list" "$work/grid.json" || fail "no grid in the list window"; }
# row CODE: Top of file, then Down until the code's row is the current one (and in view); the grid
# is read again into grid.json.
row() {
  list_grid
  local n
  n=$("$py" - "$work/grid.json" "$1" <<'PY'
import json, sys
g = json.load(open(sys.argv[1], encoding='utf-8'))
caps = [c['name'].strip() for c in g['captions']]
print(next(i for i, r in enumerate(g['rows']) if r[caps.index('Code')]['name'].strip() == sys.argv[2]))
PY
) || fail "no row of $1 in the grid"
  click "$(lo centre "$list" "push button" 'Top of file')" || fail "no Top of file button"
  sleep 0.3
  [ "$n" -gt 0 ] && xdotool key --repeat "$n" --delay 20 Down
  sleep 0.5
  list_grid
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
used=$("$py" - "$tables" <<'PY'
import dbfread, os, sys
folder = sys.argv[1]
path = next(os.path.join(folder, n) for n in os.listdir(folder) if n.upper() == 'CAVEMAIN.DBF')
print(next(r['CACYCODE'].strip() for r in dbfread.DBF(path, encoding='cp1252', load=True) if r['CACYCODE'].strip()))
PY
) || fail "the demonstration cave has no country"
countries | grep "^$used|" >/dev/null || fail "the demonstration cave's country $used is not in COUNTRIES.DBF"
before=$(countries | wc -l)

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "Country codes" || fail "the navigation item could not be pressed"
window_of "$list" >/dev/null
spi window "$list" || fail "the screen reader has no list window"
list_grid
[ "$(lo captions "$work/grid.json" | tr '\n' '|')" = 'Code|Description|Deactivation|' ] ||
  fail "the captions read $(lo captions "$work/grid.json" | tr '\n' '|')"
grep -qx 'Deactivated codes will no longer appear in the comboboxes in Cave Detail' <<<"$(spi texts "$list")" ||
  fail "no red note"
shot list
echo "list window: captions and the note"

step="add"
detail_typed 'zq' 'Zedland'
gone "$detail"
countries | grep -x 'ZQ|ZEDLAND|F' >/dev/null || fail "COUNTRIES.DBF holds $(countries | tr '\n' ' ')"
[ "$(countries | wc -l)" = $((before + 1)) ] || fail "not one country more"
echo "add: zq typed, ZQ ZEDLAND stored"

step="duplicate"
detail_typed 'zq' 'Again'
answer ERROR 'Code already exists!' Return
window_of "$detail" >/dev/null
shot duplicate
press "$(window_of "$detail")" Escape
gone "$detail"
[ "$(countries | grep -c '^ZQ|')" = 1 ] || fail "ZQ is stored more than once"
echo "duplicate: 4083, the dialog kept open, nothing stored"

step="in use"
row "$used"
act "$list" "push button" 'Delete'
answer 'Delete record' 'Do you want to continue?' y
answer ERROR 'Not possible to delete this code, because you are still using it in one or more cave records!' Return
countries | grep "^$used|" >/dev/null || fail "the country $used in use went"
echo "in use: $used refused with 4088"

step="deactivate"
row ZQ
at=$("$py" - "$work/grid.json" <<'PY'
import json, sys
g = json.load(open(sys.argv[1], encoding='utf-8'))
caps = [c['name'].strip() for c in g['captions']]
row = next(r for r in g['rows'] if r[caps.index('Code')]['name'].strip() == 'ZQ')
e = row[caps.index('Deactivation')]['extents']
# The box itself, drawn at the cell's left.
print(e[0] + 10, e[1] + e[3] // 2)
PY
) || fail "no row of ZQ"
click "$at"
for _ in $(seq 50); do countries | grep -x 'ZQ|ZEDLAND|T' >/dev/null && break; sleep 0.1; done
countries | grep -x 'ZQ|ZEDLAND|T' >/dev/null || fail "ZQ is not deactivated: $(countries | grep '^ZQ|')"
shot deactivated
echo "deactivate: the grid's check box wrote CYDEACT"

step="close"
"$xclose" "$(window_of "$list")" || fail "could not close the list window"
gone "$list"
close_confirmed "$main" "$ini"
echo "codes check passed"
