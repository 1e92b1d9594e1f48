#!/usr/bin/env bash
# A thousand caves' detail pages into a PDF through the real program's print window, seen from
# outside: the figure is the time from the answer to the many-pages question to the success box
# (printed, not asserted: speed goals are the benchmarks'). pdfinfo counts the pages.
# Usage: korvella_print.sh PROGRAM XCLOSE   (KV_PRINT_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_PRINT_BUS:-}" ]; then
  exec env KV_PRINT_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_PRINT_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
export HOME="$work/user"
mkdir -p "$HOME"
table='Cave Table' caves=1000
step="set-up" acts=""
fail() {
  echo "print check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR HOME
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
# The caves: five memos of 1 to 2 KB each, as the benchmark has them.
"$py" - "$tables" "$here" "$caves" <<'PY' || fail "the fixture writer failed"
import datetime, sys
sys.path.insert(0, sys.argv[2])
from make_cave_table import refill
day = datetime.date(2024, 5, 1)
def memo(key, k):
    return ' '.join('Passage %d of cave %d, memo %d, goes on past the sump.' % (s, key, k)
                    for s in range(1, 20 + 4 * k))
refill(sys.argv[1], 'CAVEMAIN.DBF', [
    {'CAINTKEY': key, 'CANUMBER': 'P-%04d' % key, 'CANAME': 'Grotte %d' % key, 'CASTATUS': 'O',
     'CACYCODE': 'BE', 'CAENTDATE': day, 'CAMODDATE': day, 'CADEPTH': float(key),
     'CADESCRIP': memo(key, 1), 'CADESCPOS': memo(key, 2), 'CAACCESS': memo(key, 3),
     'CAHISTORY': memo(key, 4), 'CAREMARK': memo(key, 5)}
    for key in range(1, int(sys.argv[3]) + 1)])
PY
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"
grep -q '^ReindexAtStart=1' "$ini" || printf 'ReindexAtStart=1\r\n' >>"$ini"

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
# The cave table is a window inside the main window: found through the screen reader.
at=$("$py" -c 'import sys; sys.path.insert(0, sys.argv[1]); import cavetable_atspi as c
frame, grid = c.cave_table()
x, y, w, h = c.extents(grid)
print(x + w // 2, y + h // 2)' "$here") || fail "no grid in the cave table window"
click "$at"
press "$main" ctrl+a
sleep 0.5
act "$table" "menu item" 'Print selected caves'
printwin=$(window_of 'Print a list of caves')
spi texts 'Print a list of caves' | grep -x "$caves" >/dev/null || fail "the print window does not count $caves caves"

step="detail PDF"
pdf="$work/thousand.pdf"
act "$printwin" "radio button" 'Print a detail page per cave '
act "$printwin" "radio button" 'Output to an Adobe PDF-file'
sleep 1
act "$printwin" "push button" 'Destination'
chooser=$(window_of 'Enter or select the folder and filename of the PDF-file')
press "$chooser" ctrl+a
xdotool type --delay 5 "$pdf"
press "$chooser" Return
gone 'Enter or select the folder and filename of the PDF-file'
shot print-window
act "$printwin" "push button" 'Print '
# From the moment the question is found (a little before its answer) to the success box.
started=$(date +%s.%N)
answer Print 'This will be a lot of paper (at least 1 page per cave).' y
done_box=""
for _ in $(seq 3000); do
  done_box=$(xdotool search --onlyvisible --name '^Print TO PDF$' 2>/dev/null | head -n 1 || true)
  [ -n "$done_box" ] && break
  sleep 0.05
done
ended=$(date +%s.%N)
[ -n "$done_box" ] || fail "no success box within 150 s"
shot success
answer 'Print TO PDF' "The PDF file has been created: $pdf" Return
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge "$caves" ] || fail "the PDF has ${pages:-no} pages for $caves caves"
first=$(pdftotext -f 1 -l 1 "$pdf" -)
[[ "$first" =~ ^P-0001\ +Grotte\ 1[[:space:]] ]] ||
  fail "the first page does not open with cave P-0001: ${first:0:80}"
pdftoppm -png -r 40 -f 1 -l 1 -singlefile "$pdf" "$work/thousand-page" && keep thousand-page.png
printf 'print: %d caves, %d pages, %s MB, %.1f s from the answer to question 3540 to the success box\n' \
  "$caves" "$pages" "$(du -m "$pdf" | cut -f1)" "$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')"
press "$printwin" Escape
gone 'Print a list of caves'

step="close"
close_confirmed "$main" "$ini"
for a in $acts; do kill "$a" 2>/dev/null || true; done
echo "print check passed"
