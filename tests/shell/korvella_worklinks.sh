#!/usr/bin/env bash
# The link maintenance and the input-history maintenance of the real program, seen from outside:
# the program runs on an X server of its own with the accessibility bus. Selected image links are
# copied and moved to a folder outside the program folder; a name already taken there and a name
# that would leave it are refused with their box and change nothing. A remembered input string is
# corrected in its detail dialog and another deleted. Files are checked on disk and the tables read
# by python3-dbfread.
# Usage: korvella_worklinks.sh PROGRAM XCLOSE   (KV_WORKLINKS_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_WORKLINKS_BUS:-}" ]; then
  exec env KV_WORKLINKS_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_WORKLINKS_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
links=$home/LINKS dest=$work/dest
export HOME="$work/user"
mkdir -p "$HOME" "$links" "$dest"
win='Work with links'
step="set-up" acts=""
fail() {
  echo "worklinks check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
lo() { "$py" "$here/links_outside.py" "$@"; }
# pick NAME: the image link of that file name made the one selected row.
pick() {
  local at
  lo grid "$win" "$work/grid.json" || fail "no grid in the window"
  at=$(lo cell "$work/grid.json" 'File Name' "$1") || fail "no row for $1"
  click "$at"
  sleep 0.3
}
# start ACTION: that action's radio button, then Start.
start() {
  click_on "$win" "radio button" "$1"
  click_on "$win" "push button" Start
}
stored() { lo live "$tables" CAVEIMAG.DBF "$1" | tr '\n' '|'; }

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
for f in copy.jpg move.jpg clash.jpg; do printf 'source %s' "$f" >"$links/$f"; done
printf 'already there' >"$dest/clash.jpg"
"$py" - "$tables" "$here" <<'PY' || fail "the fixture writer failed"
import datetime, os, sys
sys.path.insert(0, sys.argv[2])
from make_cave_table import refill
tables = sys.argv[1]
day = datetime.date(2024, 5, 1)
refill(tables, 'CAVEMAIN.DBF', [{'CAINTKEY': 5, 'CANUMBER': 'B-10', 'CANAME': 'Grotte de Han', 'CASTATUS': 'O',
                                 'CACONFID': False, 'CACYCODE': 'BE', 'CAENTDATE': day, 'CAMODDATE': day}])
refill(tables, 'CAVEIMAG.DBF', [{'IMINTKEY': 5, 'IMCATEG': 'PH', 'IMPATH': '..\\LINKS\\', 'IMNAME': n,
                                 'IMDESCR': 'image %d' % i, 'IMDATE': day}
                                for i, n in enumerate(['copy.jpg', 'move.jpg', 'clash.jpg', '..\\x'], start=1)])
refill(tables, 'EDITSTR.DBF', [{'FWINDOW': 'CAVEDETPAG1WIN', 'FCONTROL': 'SLEAUTHOR', 'FSTRDATE': day, 'FSTRING': s}
                               for s in ['Jean Dupnot', 'Old Name']])
PY
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "$win" || fail "the navigation item could not be pressed"
window_of "$win" >/dev/null
lo grid "$win" "$work/grid.json" || fail "no grid in the window"
[ "$(lo column "$work/grid.json" 'File Name' | tr '\n' '|')" = '..\x|clash.jpg|copy.jpg|move.jpg|' ] ||
  fail "the rows read $(lo column "$work/grid.json" 'File Name' | tr '\n' '|')"
click_on "$win" "text" "Destination"
xdotool type --delay 20 "$dest"
shot worklinks

step="copy"
pick copy.jpg
start 'COPY the files to the new location (the links will be adapted)'
for _ in $(seq 50); do [ -f "$dest/copy.jpg" ] && break; sleep 0.1; done
[ "$(cat "$dest/copy.jpg" 2>/dev/null)" = 'source copy.jpg' ] || fail "no copy in the destination"
[ -f "$links/copy.jpg" ] || fail "the copied source went"

step="move"
pick move.jpg
start 'MOVE the files to the new location (the links will be adapted)'
for _ in $(seq 50); do [ -f "$dest/move.jpg" ] && ! [ -e "$links/move.jpg" ] && break; sleep 0.1; done
[ "$(cat "$dest/move.jpg" 2>/dev/null)" = 'source move.jpg' ] || fail "the moved file is not in the destination"
! [ -e "$links/move.jpg" ] || fail "the moved source stayed"

step="collision"
pick clash.jpg
start 'MOVE the files to the new location (the links will be adapted)'
answer ERROR 'Error, saving was not possible' Return
[ "$(cat "$dest/clash.jpg")" = 'already there' ] || fail "the file in the destination was overwritten"
[ -f "$links/clash.jpg" ] || fail "the source of the refused move went"

step="escaping name"
pick '..\x'
start 'MOVE the files to the new location (the links will be adapted)'
answer ERROR 'Error, saving was not possible' Return
! [ -e "$work/x" ] && ! [ -e "$dest/../x" ] || fail "a file was made outside the destination"

stored_dest=$("$py" -c 'import sys; print(sys.argv[1].upper().replace("/", "\\") + "\\")' "$dest")
step="tables"
[ "$(stored IMNAME)" = 'copy.jpg|move.jpg|clash.jpg|..\x|' ] || fail "the names read $(stored IMNAME)"
expected="$stored_dest|$stored_dest|..\\LINKS\\|..\\LINKS\\|"
[ "$(stored IMPATH)" = "$expected" ] || fail "the folders read $(stored IMPATH), not $expected"
echo "work with links: copied and moved, the collision and the escaping name refused with 4070"
click_on "$win" "push button" 'Close'
gone "$win"

step="input history"
"$py" "$here/cavetable_atspi.py" press "push button" 'Maintenance Autotype strings' ||
  fail "the navigation item could not be pressed"
hist='Maintenance of Autotype strings'
window_of "$hist" >/dev/null
lo grid "$hist" "$work/history.json" || fail "no grid in the history window"
at=$(lo cell "$work/history.json" STRING 'Jean Dupnot') || fail "no row for the misspelt string"
double_click "$at"
window_of 'Detail Autotype string' >/dev/null
click_on 'Detail Autotype string' "text" 'String value'
xdotool key ctrl+a
xdotool type --delay 20 'Jean Dupont'
shot autotype
click_on 'Detail Autotype string' "push button" 'Save'
gone 'Detail Autotype string'
lo grid "$hist" "$work/history.json" || fail "no grid in the history window"
at=$(lo cell "$work/history.json" STRING 'Old Name') || fail "no row for the string to delete"
click "$at"
click_on "$hist" "push button" 'Delete'
# The caption ends in "?", which the title pattern of `answer` would read as a pattern character.
box=""
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --name '^Delete this record\?$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && modal "$box" && break
  sleep 0.1
done
[ -n "$box" ] || fail "no question before the delete"
spi texts 'Delete this record?' | grep -xF 'Are you sure?' >/dev/null || fail "the question says $(spi texts 'Delete this record?' | tr '\n' '|')"
press "$box" y
sleep 0.5
[ "$(lo live "$tables" EDITSTR.DBF FSTRING | tr '\n' '|')" = 'Jean Dupont|' ] ||
  fail "the live strings read $(lo live "$tables" EDITSTR.DBF FSTRING | tr '\n' '|')"
echo "input history: a string corrected and another deleted"
click_on "$hist" "push button" 'Close'
gone "$hist"

step="close"
close_confirmed "$main" "$ini"
echo "worklinks check passed"
