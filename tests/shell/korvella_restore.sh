#!/usr/bin/env bash
# The backup and restore window of the real program, seen from outside: the program runs on an X
# server of its own with the accessibility bus; its tables and generations are read by
# python3-dbfread and cmp. A backup equals the live files; a restore gives back the chosen
# generation exactly, also the oldest of fourteen (whose number the safety generation takes); a
# damaged generation and an open cave table window change nothing; a generation of an older
# structure comes back in the current one with no box but the question and the closing one.
# Usage: korvella_restore.sh PROGRAM XCLOSE XBTOOL   (KV_RESTORE_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_RESTORE_BUS:-}" ]; then
  exec env KV_RESTORE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2 xbtool=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_RESTORE_SHOTS:-}
acts=""
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles save=$KORVELLA_HOME/KVSave
export HOME="$work/user"
mkdir -p "$HOME"
win='Backup/restore function'
step="set-up"
fail() {
  echo "restore check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
ro() { "$py" "$here/restore_outside.py" "$@"; }
seq_nr() { sed -n 's/^FileBackUpSeqNr=\([0-9]*\).*/\1/p' "$ini"; }
# open_window: the navigation bar's item, then the window.
open_window() {
  act - "push button" "Backup/restore the files"
  rw=$(window_of "$win")
  sleep 0.5
}
close_window() {
  "$xclose" "$rw" || fail "could not close the window"
  gone "$win"
}
# restore_row [KEYS]: restore chosen; the grid on the row the keys move to (without: on the newest
# row, where the window opens); Start; Yes.
# refused TEXT WHAT: a restore of the newest row stops at the error box saying TEXT; the live files
# and FileBackUpSeqNr stay as they were.
refused() {
  open_window
  restore_row
  answer ERROR "$1" Return
  close_window
  diff -q <(ro sums "$tables") "$work/sums_before.txt" >/dev/null || fail "$2 changed the live files"
  [ "$(seq_nr)" = 01 ] || fail "a safety generation was made for $2"
}
restore_row() {
  act - "radio button" "Restore a selected generation of backup files. "
  sleep 0.5
  if [ -n "${1:-}" ]; then
    click_on "$win" table "Table of existing backups:"
    xdotool key "$1"
    sleep 0.3
  fi
  act - "push button" "Start"
  answer 'Restore the backup copies' 'REPLACE the current Korvella files' y
}

start_xvfb
start_a11y

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
answered=" "  # a new program may be given the window ids of the one before
close_confirmed "$main" "$ini"

# ---- a backup from the window equals the live files
step="backup"
start_answered "$title"
answered=" "  # a new program may be given the window ids of the one before
before=$(seq_nr)
open_window
shot window
act - "push button" "Start"
answer 'Backup copy' 'The files have been copied!' Return
nn=$(seq_nr)
[ "$nn" != "$before" ] || fail "FileBackUpSeqNr stayed $before"
ro same "$tables" "$save" "$nn" || fail "generation $nn differs from the live files"
close_window
close_confirmed "$main" "$ini"
echo "backup: generation $nn equals every live table file (cmp)"

# ---- fourteen generations, the oldest chosen
step="oldest of fourteen"
rm -f "$save"/*
ro make "$xbtool" "$tables" "$save" || fail "the generations could not be made"
sed -i 's/^FileBackUpSeqNr=.*/FileBackUpSeqNr=14\r/' "$ini"
ro names "$tables/CAVEMAIN.DBF" >"$work/live_names.txt"
ro names "$save/01CaveMain.DBF" >"$work/gen01_names.txt"
grep -qx 'Generation 01' "$work/gen01_names.txt" || fail "generation 01 lacks its cave"
cp "$save/01CaveMain.DBF" "$work/gen01.DBF"
cp "$save/01CaveMain.FPT" "$work/gen01.FPT"
start_answered "$title"
answered=" "  # a new program may be given the window ids of the one before
open_window
restore_row ctrl+Home
answer 'Restore the backup copies' 'The backup copies have been restored' Return
shot restored
live_dbf=$tables/$(ls "$tables" | grep -ix cavemain.dbf) live_fpt=$tables/$(ls "$tables" | grep -ix cavemain.fpt)
cmp -s "$work/gen01.DBF" "$live_dbf" || fail "CAVEMAIN.DBF is not generation 01's: $(ro names "$live_dbf" | tr '\n' '|')"
cmp -s "$work/gen01.FPT" "$live_fpt" || fail "CAVEMAIN.FPT is not generation 01's"
diff -q <(ro names "$tables/CAVEMAIN.DBF") "$work/gen01_names.txt" >/dev/null || fail "the caves are not generation 01's"
[ "$(seq_nr)" = 01 ] || fail "the safety generation is $(seq_nr), not 01"
diff -q <(ro names "$save/01CaveMain.DBF") "$work/live_names.txt" >/dev/null ||
  fail "the safety generation 01 does not hold the tables from before"
close_window
close_confirmed "$main" "$ini"
[ "$(seq_nr)" = 01 ] || fail "the close made a backup ($(seq_nr)) after the restore"
echo "oldest of fourteen: generation 01 back byte for byte, the safety copy took 01 only after, no close-time backup"

# ---- a damaged generation and an open cave table window change nothing
step="damaged"
printf '\x30' | dd of="$save/05CaveImag.DBF" bs=1 count=1 conv=notrunc 2>/dev/null
ro newest "$save" 05
ro sums "$tables" >"$work/sums_before.txt"
start_answered "$title"
answered=" "  # a new program may be given the window ids of the one before
refused 'This is no real DBF file!' "the damaged generation"
echo "damaged generation: its own message, the live files and FileBackUpSeqNr unchanged"

step="cave table window open"
ro newest "$save" 03
act - "push button" "Table of caves"
"$py" "$here/cavetable_atspi.py" grid "$work/caves.json" || fail "no cave table window"
refused 'Impossible to lock exclusively one or more files' "the restore under the cave table window"
close_confirmed "$main" "$ini"
echo "cave table window open: 4184, the live files unchanged"

# ---- a generation of an older structure
step="older structure"
ro old "$xbtool" "$tables" "$save" 07 || fail "the older generation could not be made"
ro names "$save/07CaveMain.DBF" >"$work/gen07_names.txt"
ro newest "$save" 07
start_answered "$title"
answered=" "  # a new program may be given the window ids of the one before
open_window
restore_row
answer 'Restore the backup copies' 'The backup copies have been restored' Return
close_window
ro fields "$tables/CAVEMAIN.DBF" | grep -x CAAUTHOR >/dev/null || fail "CAVEMAIN has no CAAUTHOR after the restore"
diff -q <(ro names "$tables/CAVEMAIN.DBF") "$work/gen07_names.txt" >/dev/null || fail "the caves are not generation 07's"
close_confirmed "$main" "$ini"
echo "older structure: restored into the current structure with no other box"
echo "restore check passed"
