#!/usr/bin/env bash
# The export window of the real program, seen from outside: the program runs on an X server of its
# own with the accessibility bus, over caves stored in kilometres in four systems, one in degrees and
# one without a position. The tool bar's Export opens the window and no other box; then, with every
# cave selected through Edit > Select all records, File > Export selected caves writes the six kinds
# through the window's own file and folder dialogs, each log is saved through its own dialog, and each
# file is read by its independent peers (export_outside.py): the positions against PROJ's cs2cs.
# Usage: korvella_export.sh PROGRAM XCLOSE   (KV_EXPORT_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_EXPORT_BUS:-}" ]; then
  exec env KV_EXPORT_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_EXPORT_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles temp=$KORVELLA_HOME/Temp
table='Cave Table' exportwin='Create export files'
step="set-up" acts=""
fail() {
  echo "export check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$exportwin" >"$work/failed.txt" 2>&1 && keep failed.txt
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      echo "  window on screen: $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
    done
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed 's/^/  program: /' >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
peers() { "$py" "$here/export_outside.py" "$@" || fail "the peers refuse what was written"; }
# boxes_besides WINDOW...: the boxes on the screen other than those given, one title a line.
boxes_besides() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    [[ " $* " == *" $w "* ]] && continue
    modal "$w" && xdotool getwindowname "$w" 2>/dev/null
  done
  return 0
}
# run_log CAPTION NAME: waits for the run's end (the save button of the log window usable), saves
# the log through its dialog under the proposed name, closes the log window; `saved` is the file
# the closing box names.
run_log() {
  local caption=$1 name=$2 logwin
  logwin=$(window_of "$caption")
  for _ in $(seq 300); do
    "$py" "$here/export_outside.py" enabled "$caption" "push button" 'Save / Sauvegarder log' 2>/dev/null && break
    sleep 0.1
  done
  "$py" "$here/export_outside.py" enabled "$caption" "push button" 'Save / Sauvegarder log' || fail "the run of $name did not end"
  shot "$name"
  rm -f "$temp/$name"
  click_on "$caption" "push button" 'Save / Sauvegarder log'
  local saver
  saver=$(window_of 'Save logging as...')
  press "$saver" Return
  answer 'Save Logging' 'File created: ' Return
  saved=$(sed -n 's/^File created: //p' "$work/box.txt")
  [ "$(basename "$saved")" = "$name" ] && [ -f "$saved" ] || fail "the log was not saved as $name: $(tr '\n' '|' <"$work/box.txt")"
  click_on "$caption" "push button" 'Cancel/Fermer'
  gone "$caption"
  [ -z "$(boxes_besides "$exp")" ] || fail "boxes left after the run: $(boxes_besides "$exp")"
}
# export_file RADIO DIALOG NAME KIND LOG: the kind pressed, its save dialog answered with the name it
# proposes in Temp/, the run started and its log saved; the file and the log read by the peers.
export_file() {
  local radio=$1 dialog=$2 name=$3 kind=$4 log=$5 chooser
  step="$kind"
  click_on "$exportwin" "radio button" "$radio"
  click_on "$exportwin" "push button" 'Destination'
  chooser=$(window_of "$dialog")
  # It opens in Temp/ with the proposed name; its Save button takes them.
  [ "$(spi text "$dialog" text 'File name:')" = "$name" ] || fail "the dialog proposes $(spi text "$dialog" text 'File name:')"
  spi dump "$dialog" | grep -xF "combo box | '$temp' | '' | showing" >/dev/null || fail "the dialog does not open in $temp"
  click_on "$dialog" "push button" 'Save'
  gone "$dialog"
  local chosen
  chosen=$(spi text "$exportwin" text 'Destination') || fail "no destination edit"
  [ "$chosen" = "$temp/$name" ] || fail "the destination reads \"$chosen\", not the proposal $temp/$name"
  rm -f "$temp/$name"
  click_on "$exportwin" "push button" 'Start'
  run_log 'Export - log' "$log"
  [ "$saved" = "$temp/$log" ] || fail "the log was saved as $saved, not in $temp"
  [ -f "$temp/$name" ] || fail "no $temp/$name"
  [ -z "$(spi text "$exportwin" text 'Destination')" ] || fail "the destination was not emptied after the run"
  peers "$kind" "$temp/$name" "$tables"
  peers log "$temp/$log" "$kind" "$tables"
  ! ls -A "$temp" | grep -v -e '\.log$' -e '^Exp' | grep . || fail "temporary files left in Temp: $(ls -A "$temp")"
}

start_xvfb
start_a11y
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/export_outside.py" caves "$tables" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
spi grid "$work/grid.json" || fail "no cave table window"
act "$table" "menu item" 'Select all records'
sleep 0.5

# ---- the tool bar's Export: the window, and no other box
step="tool bar"
click_on "$table" "push button" 'Export'
exp=$(window_of "$exportwin")
sleep 1
[ -z "$(boxes_besides "$exp")" ] || fail "the tool bar's Export showed besides its window: $(boxes_besides "$exp")"
said=$(spi texts "$exportwin")
grep -qx 'Number of selected caves: 6' <<<"$said" || fail "the window does not count the 6 selected caves: $(tr '\n' '|' <<<"$said")"
shot toolbar
click_on "$exportwin" "push button" 'Close'
gone "$exportwin"
echo "tool bar: Export opens the export window counting 6 caves, and no other box"

# ---- File > Export selected caves, the six kinds
step="menu"
act "$table" "menu item" 'Export selected caves'
exp=$(window_of "$exportwin")
# Start without a destination, then a wrong extension.
click_on "$exportwin" "push button" 'Start'
answer ERROR 'You must select a destination first!' Return
click_on "$exportwin" "push button" 'Destination'
chooser=$(window_of 'Select or enter the name of the destination KARTO file')
press "$chooser" ctrl+a
xdotool type --delay 5 "$temp/wrong.txt"
press "$chooser" Return
answer ERROR "Extension must be 'TAB'!" Return
[ -z "$(spi text "$exportwin" text 'Destination')" ] || fail "a wrong extension was taken"
# A kind click empties a chosen destination.
click_on "$exportwin" "push button" 'Destination'
window_of 'Select or enter the name of the destination KARTO file' >/dev/null
click_on 'Select or enter the name of the destination KARTO file' "push button" 'Save'
gone 'Select or enter the name of the destination KARTO file'
[ -n "$(spi text "$exportwin" text 'Destination')" ] || fail "no destination after Save"
click_on "$exportwin" "radio button" 'PCX5 file (waypoints GPS - coordinates are converted to WGS84)'
sleep 0.3
[ -z "$(spi text "$exportwin" text 'Destination')" ] || fail "a kind click kept the destination"
echo "frame: 4164 without a destination, 4151 for a .txt Karto file, a kind click empties the destination"

export_file 'Karto file (no conversion of coordinates)' 'Select or enter the name of the destination KARTO file' \
  ExpKarto.TAB karto ExpKarto.log
export_file 'PCX5 file (waypoints GPS - coordinates are converted to WGS84)' \
  'Select or enter the name of the destination PCX5 file' ExpPCX5.WPT pcx5 ExpPCX5.log
export_file 'CSV Text file (Comma Separated File)' 'Select or enter the name of the CSV File' ExpKV_CSV.CSV csv ExpKV_CSV.log
export_file 'Google Earth compatible KML file' 'Select or enter the name of the KML File' ExpKVGoogle.KML kml ExpKVGoogle.log
export_file 'GPX file (compatible with most GPS devices)' 'Select or enter the name of the GPX File' ExpKVGPS.GPX gpx ExpKVGPS.log
click_on "$exportwin" "push button" 'Start'
answer ERROR 'You must select a destination first!' Return
echo "frame: Start again after a complete run gives 4164"

# ---- the exchange set: the folder dialog opens on KVExchange in the program folder
step="exchange"
click_on "$exportwin" "radio button" 'Korvella file(s) (can be imported by other Korvella users)'
click_on "$exportwin" "push button" 'Destination'
folders='Indicate the folder where Korvella will create the exportfiles\. Proposition: +'
chooser=$(window_of "$folders$home/KVExchange")
press "$chooser" Return
gone "$folders.*"
chosen=$(spi text "$exportwin" text 'Destination')
[ "$chosen" = "$home/KVExchange/" ] || fail "the set's destination reads \"$chosen\""
click_on "$exportwin" "push button" 'Start'
run_log 'Export to Korvella files' KVExport.log
peers exchange "$home/KVExchange" "$tables"
# Its log has no folder of its own: the dialog opens where the last one was left, the set's folder.
peers log "$saved" exchange "$tables"

step="close"
click_on "$exportwin" "push button" 'Close'
gone "$exportwin"
close_confirmed "$main" "$ini"
for a in $acts; do kill "$a" 2>/dev/null || true; done
echo "export check passed"
