#!/usr/bin/env bash
# The text conversion wizard of the real program, seen from outside: the program runs on an X server
# of its own with the accessibility bus. The wizard is opened from the navigation bar as a user
# would, its warning answered; four fields are ticked in the field list by a click and Space each,
# the name moved below the number by one Move down, and a UTF-8 file with a header line and "é"
# converted. python3-dbfread reads Temp/ImportTmp.DBF: its fields in the zones' order and the
# values this check derives from the text itself. A file holding "Ω" is then refused with one box
# naming its line, the earlier ImportTmp.DBF byte for byte; the good file converted again, page 4
# opens the import wizard on step 2 with the table's name locked.
# Usage: korvella_textimport.sh PROGRAM XCLOSE   (KV_TEXTIMPORT_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_TEXTIMPORT_BUS:-}" ]; then
  exec env KV_TEXTIMPORT_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_TEXTIMPORT_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI
wizard='Text Conversion Wizard'
log='Text Conversion Wizard - log'
importer='Import Wizard'
list='Step 1: Select the fields' order='Step 2: Indicate the order of the fields'
table=$home/Temp/ImportTmp.DBF
step="set-up" acts=""
fail() {
  echo "text import check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$wizard" >"$work/failed.txt" 2>&1 && keep failed.txt
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      echo "  window on screen: $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
    done
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
outside() { "$py" "$here/textimport_outside.py" "$@"; }
# rows GRID: the rows of the wizard's grid so named, one a line, cells joined by "|".
rows() { outside grid "$wizard" "$1" || fail "no grid \"$1\" showing"; }
# row_of GRID NAME: where the field so named is in the grid, counted from 0.
row_of() {
  local n
  n=$(rows "$1" | awk -F'|' -v f="$2" '!found && $1 == f { print NR - 1; found = 1 }')
  [ -n "$n" ] || fail "no field $2 in the grid \"$1\""
  echo "$n"
}
# convert FILE: the file's name typed into page 3, then Next.
convert() {
  click_on "$wizard" "text" "Select the textfile"
  xdotool key ctrl+a
  xdotool type --delay 10 "$1"
  local typed=""
  for _ in $(seq 30); do
    typed=$(spi text "$wizard" text "Select the textfile")
    [ "$typed" = "$1" ] && break
    sleep 0.1
  done
  [ "$typed" = "$1" ] || fail "the file name field holds \"$typed\", not \"$1\""
  click_on "$wizard" "push button" "Next"
}
# on_step N: waits until the wizard shows the page of step N (the others' tabs are disabled).
on_step() {
  local t
  t=$(case $1 in 1) echo "$list" ;; 2) echo "$order" ;; 3) echo "Step 3: Select the textfile" ;; *) echo "Step 4: Conversion completed" ;; esac)
  for _ in $(seq 50); do spi showing "$wizard" label "$t" && return 0; sleep 0.1; done
  fail "the wizard is not on step $1"
}
# converted: the log window's end, then closed by its own button.
converted() {
  window_of "$log" >/dev/null
  waits_for "$log" "Logging finished!"
  [ -z "${1:-}" ] || shot "$1"
  click_on "$log" "push button" "Cancel/Fermer"
  gone "$log"
  on_step 4
}

start_xvfb
start_a11y
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
texts="$work/texts"
mkdir -p "$texts"
outside texts "$texts"

step="wizard"
start_answered "$title"
act "" "push button" "Text Conversion Wizard"
answer "$wizard" "Attention: you should already have a delimited textfile. See the online Help for more information." Return
window_of "$wizard" >/dev/null
spi window "$wizard" || fail "the screen reader has no text conversion wizard"
on_step 1
[ "$(rows "$list" | wc -l)" = 51 ] || fail "the field list does not hold 51 fields: $(rows "$list" | cut -d'|' -f1 | tr '\n' ' ')"

step="field list"
# A click on a field's SELECTION cell makes it the current cell, Space ticks it; the Down key walks
# the column to the next field. The fields in the list's order: the zones' order comes on page 2.
at=-1
for f in CANAME CANUMBER CALOCAL CADEPTH; do
  n=$(row_of "$list" "$f")
  if [ "$at" -lt 0 ]; then
    click "$(outside cell "$wizard" "$list" "$n" 2)"
    sleep 0.2
  else
    for _ in $(seq $((n - at))); do xdotool key Down; done
  fi
  xdotool key space
  at=$n
done
ticked=""
for _ in $(seq 50); do
  ticked=$(rows "$list" | awk -F'|' '$3 == ".T." { print $1 }' | tr '\n' ' ')
  [ "$ticked" = "CANAME CANUMBER CALOCAL CADEPTH " ] && break
  sleep 0.1
done
[ "$ticked" = "CANAME CANUMBER CALOCAL CADEPTH " ] || fail "the ticked fields are: $ticked"
shot textimport_fields
click_on "$wizard" "push button" "Next"
on_step 2
[ "$(rows "$order" | cut -d'|' -f1 | tr '\n' ' ')" = "CANAME CANUMBER CALOCAL CADEPTH " ] ||
  fail "page 2 lists $(rows "$order" | cut -d'|' -f1 | tr '\n' ' ')"
spi texts "$wizard" | grep -xF 'Number of fields: 4' >/dev/null || fail "page 2 does not count four fields"
# The name is chosen by a click and moved once: below the number, as in the text file.
click "$(outside cell "$wizard" "$order" 0 0)"
click_on "$wizard" "push button" "Move down"
fields=""
for _ in $(seq 50); do
  fields=$(rows "$order" | cut -d'|' -f1 | tr '\n' ' ')
  [ "$fields" = "CANUMBER CANAME CALOCAL CADEPTH " ] && break
  sleep 0.1
done
[ "$fields" = "CANUMBER CANAME CALOCAL CADEPTH " ] || fail "after one Move down page 2 lists $fields"
shot textimport_order
echo "field list: four fields ticked by a click and Space, the name moved below the number by one Move down"

step="conversion"
click_on "$wizard" "push button" "Next"
on_step 3
click_on "$wizard" "check box" "Ignore the first line of the text file (check this box if the first line are column headers)"
[ ! -e "$table" ] || fail "an ImportTmp.DBF before the first conversion"
convert "$texts/caves.txt"
converted textimport_log
outside table "$table" "$texts/caves.txt" $fields || fail "python3-dbfread does not read the text's caves"
bytes=$(md5sum <"$table")
shot textimport_done
echo "conversion: python3-dbfread reads in ImportTmp.DBF the caves derived from the text, \"é\" as Windows-1252"

step="refused"
click_on "$wizard" "push button" "Previous"
on_step 3
convert "$texts/omega.txt"
answer ERROR "Line 3 of the text file holds a character that Windows-1252 cannot hold. Replace it and try the conversion again." Return
sleep 0.5
if xdotool search --onlyvisible --name "^$log\$" >/dev/null 2>&1; then fail "a log window opened"; fi
on_step 3
[ "$(md5sum <"$table")" = "$bytes" ] || fail "the refused file changed ImportTmp.DBF"
[ ! -e "$table.new" ] || fail "ImportTmp.DBF.new was left"
echo "refused: \"Ω\" on line 3, one box naming the line, ImportTmp.DBF byte for byte"

step="import wizard"
convert "$texts/caves.txt"
converted
outside table "$table" "$texts/caves.txt" $fields >/dev/null || fail "the second conversion does not read back"
click_on "$wizard" "push button" "View/Import the file"
window_of "$importer" >/dev/null
spi window "$importer" || fail "the screen reader has no import wizard"
waits_for "$importer" "Caves: 3"
spi showing "$importer" "push button" "Select all records" || fail "the import wizard is not on step 2"
# Step 1's name field: the converted table, locked.
name=$("$py" "$here/textimport_outside.py" field "$importer" text "Select the file that you want to import:") ||
  fail "no name field in the import wizard"
[ "$name" = "$table|not editable|disabled" ] || fail "the import wizard's name field is \"$name\", not $table, locked"
shot textimport_importwizard
click_on "$importer" "push button" "Close"
gone "$importer"
echo "page 4: the import wizard on step 2 over $table (3 caves), its name field locked"

step="end"
click_on "$wizard" "push button" "Close"
gone "$wizard"
close_confirmed "$main" "$ini"
echo "text import check passed"
