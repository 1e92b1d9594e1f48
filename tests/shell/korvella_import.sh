#!/usr/bin/env bash
# The import wizard of the real program, seen from outside: the program runs on an X server of its
# own with the accessibility bus. An exchange set written by python3-dbf (no end mark) is imported
# from the navigation bar's wizard under Add, by clicks and typing only: the kind, the file name,
# Select all, Start, the boxes of the backup. The log is saved where the log window proposes
# (Temp/KVImport.Log) and holds the run's lines; python3-dbfread reads the caves and links under
# their new keys. Then a set with two caves under one key and a set cut inside a record are each
# refused by one box after Start: no log window, no backup, the live tables byte for byte. Last the
# program folder is put on a small tmpfs (in the check's own mount namespace) with room for the
# backup but not for the run: a set of 300 caves fails part-way with the system's reason in a box,
# the live tables hold their records from before, the backup generation is there (without a
# window manager only).
# Usage: korvella_import.sh PROGRAM XCLOSE   (KV_IMPORT_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_IMPORT_NS:-}" ]; then
  if [ "$(id -u)" = 0 ]; then ns=-m; else ns=-Urm; fi
  exec env KV_IMPORT_NS=1 unshare "$ns" -- bash "$0" "$@"
fi
if [ -z "${KV_IMPORT_BUS:-}" ]; then
  exec env KV_IMPORT_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_IMPORT_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
wizard='Import Wizard'
log='Text Import Wizard - log'
step="set-up" acts=""
fail() {
  echo "import check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$wizard" >"$work/failed.txt" 2>&1 && keep failed.txt
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2 || true
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
seq_nr() { sed -n 's/^FileBackUpSeqNr=\([0-9]*\)\r\?$/\1/p' "$ini"; }

start_xvfb
start_a11y
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
step="the set"
set_dir="$work/friend"
mkdir -p "$set_dir"
"$py" "$here/import_outside.py" set "$set_dir" "$tables" || fail "python3-dbf could not write the set"
[ "$(tail -c 1 "$set_dir/KVCaveMain.DBF" | od -An -tx1 | tr -d ' ')" != "1a" ] || echo "note: this python3-dbf wrote the end mark"
before=$("$py" "$here/import_outside.py" live "$tables")
[ "$(grep -c '^cave|' <<<"$before")" = 1 ] || fail "the new installation does not hold its one demo cave: $before"

step="wizard"
start_answered "$title"
act "" "push button" "Import Wizard"
wizard_id=$(window_of "$wizard")
spi window "$wizard" || fail "the screen reader has no import wizard"
click_on "$wizard" "radio button" "A file made (probably by another Korvella user) with the Korvella Export function (KVCAVEMAIN.DBF)"
click_on "$wizard" "text" "Select the file that you want to import:"
xdotool key ctrl+a
xdotool type --delay 10 "$set_dir/KVCaveMain.DBF"
shot import_step1
click_on "$wizard" "push button" "Next"
waits_for "$wizard" "Caves: 3"
click_on "$wizard" "push button" "Select all records"
for _ in $(seq 50); do [ "$(spi texts "$wizard" | grep -A1 -xF 'Number of selected caves:' | tail -n 1)" = 3 ] && break; sleep 0.1; done
[ "$(spi texts "$wizard" | grep -A1 -xF 'Number of selected caves:' | tail -n 1)" = 3 ] || fail "Select all did not select the three caves"
shot import_step2
click_on "$wizard" "push button" "Next"
for _ in $(seq 50); do spi showing "$wizard" "push button" "Start the import" && break; sleep 0.1; done
spi showing "$wizard" "push button" "Start the import" || fail "Next did not show step 3"

step="run"
click_on "$wizard" "push button" "Start the import"
# The set holds only the cave and image tables: each companion looked for and missing says so in
# its own box, and the run goes on without it.
# backed_up FOLDER: the companions missing from the set in FOLDER and the backup answered.
backed_up() {
  for missing in KVCAVETOPO KVCAVEDOCS KVCOUNTRIES KVPERSPECT KVTYPEENTR KVCORSYS; do
    answer ERROR "$1/$missing.DBF" Return
    grep -qF "Can't find or open file!" "$work/box.txt" || fail "the box for $missing says $(tr '\n' '|' <"$work/box.txt")"
  done
  # The backup's notice has the wizard's title: the other window so titled.
  notice=""
  for _ in $(seq 100); do
    notice=$(xdotool search --onlyvisible --name "^$wizard\$" 2>/dev/null | grep -vx "$wizard_id" | head -n 1 || true)
    [ -n "$notice" ] && modal "$notice" && break
    notice=""
    sleep 0.1
  done
  [ -n "$notice" ] || fail "no notice of the backup"
  press "$notice" Return
  answer "Backup copy" "The files have been copied!" Return
}
backed_up "$set_dir"
window_of "$log" >/dev/null
waits_for "$log" "Logging finished!"
shot import_log
click_on "$log" "push button" "Save / Sauvegarder log"
save=$(window_of 'Save logging as\.\.\.')
sleep 0.5
press "$save" Return
answer "Save Logging" "File created: " Return
grep -qF "$home/Temp/KVImport.Log" "$work/box.txt" || fail "the log was not saved as proposed: $(tr '\n' '|' <"$work/box.txt")"
saved=""
for _ in $(seq 100); do
  saved=$(find "$home/Temp" -maxdepth 1 -iname 'KVImport.Log' | head -n 1)
  [ -n "$saved" ] && [ -s "$saved" ] && break
  sleep 0.1
done
[ -n "$saved" ] || fail "no Temp/KVImport.Log after the save"
# Windows-1252 bytes, CR LF.
text=$(iconv -f CP1252 -t UTF-8 "$saved" | tr -d '\r') || fail "the saved log is no Windows-1252 text"
for line in '    000001:  Cave added   P0/Gouffre été €/' '       :....Imagelink: ..\IMG\p0.jpg' \
  '    000002:  Cave added   P1/Trou du Vent/' '    000003:  Cave added   //' '       :....Imagelink: ..\IMG\p2.jpg' \
  '    Re-indexation performed of file:  CAVEMAIN.DBF' '    Import has been performed without errors!'; do
  grep -qxF -- "$line" <<<"$text" || fail "the saved log lacks \"$line\": $(tr '\n' '|' <<<"$text")"
done
grep -qx '    Time: [0-2][0-9]:[0-5][0-9]:[0-5][0-9]    Date: [0-9]\{8\}' <<<"$text" || fail "the saved log has no time line"
echo "run: three caves added under the log window; the saved log holds their lines and the end lines"

step="tables"
now=$("$py" "$here/import_outside.py" live "$tables")
# Behind the demo cave (key 1) and its links, under the keys that follow.
want=$(printf '%s\n' "$(grep '^cave|' <<<"$before")" \
  "cave|2|P0|Gouffre été €|O|'line 1\\r\\nline 2 é'|12.5|2024-01-15" \
  "cave|3|P1|Trou du Vent|?|'line 1\\r\\nline 2 é'|25.0|2024-01-15" \
  "cave|4||UNKNOWN|O|'line 1\\r\\nline 2 é'|37.5|2024-01-15" \
  "$(grep '^image|' <<<"$before")" 'image|2|..\IMG\|p0.jpg' 'image|3|..\IMG\|p1.jpg' 'image|4|..\IMG\|p2.jpg')
[ "$now" = "$want" ] || fail "python3-dbfread reads:
$now
instead of:
$want"
echo "tables: python3-dbfread reads the three caves under keys 2-4 with their memos, the status and name rules, and their links"

step="close"
# Its close item is greyed: its own button closes it, without a question after a finished run.
click_on "$log" "push button" "Cancel/Fermer"
gone "$log"
click_on "$wizard" "push button" "Close"
gone "$wizard"

# Bad sets: one error box naming the file and the reason before anything is written; no log
# window, no backup, the live tables byte for byte.
# started FOLDER CAVES: the wizard opened, the set in FOLDER chosen, all its CAVES selected, Start.
started() {
  act "" "push button" "Import Wizard"
  wizard_id=$(window_of "$wizard")
  click_on "$wizard" "radio button" "A file made (probably by another Korvella user) with the Korvella Export function (KVCAVEMAIN.DBF)"
  click_on "$wizard" "text" "Select the file that you want to import:"
  xdotool key ctrl+a
  xdotool type --delay 10 "$1/KVCaveMain.DBF"
  click_on "$wizard" "push button" "Next"
  waits_for "$wizard" "Caves: $2"
  click_on "$wizard" "push button" "Select all records"
  click_on "$wizard" "push button" "Next"
  for _ in $(seq 50); do spi showing "$wizard" "push button" "Start the import" && break; sleep 0.1; done
  click_on "$wizard" "push button" "Start the import"
}
live_bytes() { for f in "$tables"/*; do case "${f^^}" in *.DBF | *.FPT | *.CDX) md5sum "$f" ;; esac; done; }
refused() {
  local fault=$1 shown=$2 says=$3 dir="$work/$1" bytes seq
  step="refused: $fault"
  mkdir -p "$dir"
  "$py" "$here/import_outside.py" set "$dir" "$tables" "$fault" || fail "python3-dbf could not write the set"
  bytes=$(live_bytes)
  seq=$(seq_nr)
  started "$dir" "$shown"
  answer ERROR "$dir/KVCaveMain.DBF" Return
  grep -qF -- "$says" "$work/box.txt" || fail "the box does not say \"$says\": $(tr '\n' '|' <"$work/box.txt")"
  grep -qF 'Nothing has been imported.' "$work/box.txt" || fail "the box does not say nothing was imported"
  sleep 1
  if xdotool search --onlyvisible --name "^$log\$" >/dev/null 2>&1; then fail "a log window opened"; fi
  [ "$(live_bytes)" = "$bytes" ] || fail "the live tables changed"
  [ "$(seq_nr)" = "$seq" ] || fail "a backup generation was made"
  shot "import_refused_$fault"
  click_on "$wizard" "push button" "Close"
  gone "$wizard"
  echo "refused ($fault): one box saying \"$says\", no log window, no backup, the live tables byte for byte"
}
# The grid counts the whole records the cut file holds.
refused twokeys 3 "CAINTKEY"
refused cut 2 "record"

step="end"
close_confirmed "$main" "$ini"

# The full disk is the program's own affair, not the window manager's: it runs once, without one.
if [ -n "${KV_OUTSIDE_WM:-}" ]; then
  echo "import check passed"
  exit 0
fi
step="full disk"
dir="$work/many"
mkdir -p "$dir"
"$py" "$here/import_outside.py" set "$dir" "$tables" many || fail "python3-dbf could not write the set"
before=$("$py" "$here/import_outside.py" live "$tables")
cp -a "$home" "$work/home.copy"
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; fi
  umount "$home" 2>/dev/null || umount -l "$home" 2>/dev/null || true; cleanup' EXIT
mount -t tmpfs -o size=64m kvfull "$home" || fail "no tmpfs could be mounted"
cp -a "$work/home.copy/." "$home/"
# Room for what is there, one more backup generation of the tables (whole pages) and 64 KiB.
used=$(df -B1 --output=used "$home" | tail -n 1)
room=$(for f in "$tables"/*; do stat -c %s "$f"; done | awk '{s += int(($1 + 4095) / 4096) * 4096} END {print s}')
mount -o remount,size=$((used + room + 65536)) "$home" || fail "the tmpfs could not be made small"
seq=$(seq_nr)
# A new program's windows may be given the numbers of the boxes answered in an earlier one.
answered=" "
start_answered "$title"
started "$dir" 300
backed_up "$dir"
answer ERROR "No space left on device" Return
said=$(tr '\n' '|' <"$work/box.txt")
grep -qF "The import has been undone" "$work/box.txt" || fail "the box does not say the run was undone: $said"
shot import_full_disk
now=$("$py" "$here/import_outside.py" live "$tables" 2>&1) || fail "python3-dbfread cannot read the tables: $now"
[ "$now" = "$before" ] || fail "python3-dbfread reads:
$now
instead of the records from before:
$before"
nn=$(seq_nr)
[ "$nn" != "$seq" ] || fail "no backup generation was made"
for f in "$work/home.copy/DBFFiles"/*; do
  case "${f^^}" in */CAVEMAIN.DBF | */CAVEMAIN.FPT | */CAVEIMAG.DBF) ;; *) continue ;; esac
  copy=$(find "$home/KVSave" -maxdepth 1 -iname "$nn$(basename "$f")" | head -n 1)
  [ -n "$copy" ] && cmp -s "$f" "$copy" || fail "the backup generation $nn lacks the tables from before ($(basename "$f"))"
done
echo "full disk: one box with the system's reason, the run undone, python3-dbfread reads the records from before, backup $nn made"
# After a run that did not finish, the log window asks before it closes.
click_on "$log" "push button" "Cancel/Fermer"
answer "Cancel this operation" "Are you sure you want to cancel?" y
answer "Save logging" "Do you want to do this?" n
gone "$log"
click_on "$wizard" "push button" "Close"
gone "$wizard"
# The backup on leaving has no room either: it says so and the program still ends well.
"$xclose" "$main" || fail "could not send the close request"
answer "End Korvella" "" Return
answer ERROR "could not be made whole" Return
for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "import check passed"
