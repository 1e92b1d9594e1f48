#!/usr/bin/env bash
# A desktop logout met by the real program with an unsaved change in the image link editor: the
# program runs on an X server of its own with the accessibility bus and a session manager of the
# check's own (smlogout), which asks it to save itself for a shutdown with interaction allowed.
# No to "discard your changes?" must cancel the logout: the one interaction ends with the shutdown
# cancelled, the program keeps running with the editor and its change, the run stays marked as not
# properly ended (ReindexAtStart=1) and no close-time backup is made although the cave table's
# stamp changed. Then a second logout: Yes to the question and to "End Korvella" ends the program
# with status 0, ReindexAtStart=0, the close-time backup made and the change not written.
# Usage: korvella_logout.sh PROGRAM XCLOSE SMLOGOUT   (KV_LOGOUT_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_LOGOUT_BUS:-}" ]; then
  exec env KV_LOGOUT_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2 smlogout=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_LOGOUT_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
export HOME="$work/user" ICEAUTHORITY="$work/user/.ICEauthority"
mkdir -p "$HOME"
detail='Cave detail' editor='Image viewer'
step="set-up" acts="" sm=""
fail() {
  echo "logout check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/sm.log" ] && sed "s/^/  sm.log: /" "$work/sm.log" >&2
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
stop_sm() { if [ -n "$sm" ]; then kill "$sm" 2>/dev/null || true; wait "$sm" 2>/dev/null || true; sm=""; fi; }
trap 'stop_sm; cleanup' EXIT
lo() { "$py" "$here/links_outside.py" "$@"; }
# sm_says LINE: waits until the session manager has noted that line.
sm_says() {
  for _ in $(seq 100); do
    grep -x -- "$1" "$work/sm.log" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "the session manager never noted \"$1\""
}
# backups: the close-time backup generations (their cave tables) in the program's save folder.
backups() { ls "$home/KVSave" 2>/dev/null | grep -i 'cavemain\.dbf$' | tr '\n' ' ' || true; }
# stale_stamp: the cave table's stamp moved on, as a write of this run would; the close's backup is due.
stale_stamp() {
  local caves
  caves=$(find "$tables" -maxdepth 1 -iname cavemain.dbf | head -n 1)
  touch -d "@$(($(date +%s) + 120))" "$caves"
}

start_xvfb
start_a11y

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_link_caves.py" "$tables" "$home" || fail "the fixture writer failed"
convert -size 300x200 xc:'#10c020' "$home/LINKS/big.jpg" || fail "convert could not make the picture"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="session manager"
"$smlogout" "$work/sm-address" >"$work/sm.log" 2>&1 &
sm=$!
for _ in $(seq 100); do [ -s "$work/sm-address" ] && break; sleep 0.1; done
[ -s "$work/sm-address" ] || fail "smlogout wrote no address"
SESSION_MANAGER=$(cat "$work/sm-address")
export SESSION_MANAGER

step="opening"
start_answered "$title"
sm_says 'registered 1'
open_image_editor Big.JPG
spi focus "$editor" text 'Description:' || fail "no Description edit in the editor"
sleep 0.2
xdotool key ctrl+a BackSpace
xdotool type --delay 20 -- 'not saved'
stale_stamp
grep -q '^ReindexAtStart=1'$'\r''\?$' "$ini" || fail "the running program is not marked as running"
before=$(backups)
seq_before=$(grep -i '^FileBackUpSeqNr=' "$ini" || true)
shot editor-changed

# ---- the logout refused: No to the question about the change
step="logout refused"
kill -USR1 "$sm"
sm_says 'save-yourself 1'
answer Attention 'Do you really want to discard your changes?' n
sm_says 'save-yourself-done 1 success=0'
sm_says 'shutdown-cancelled'
# One interaction, ended with the shutdown cancelled.
[ "$(grep -c '^interact-request 1' "$work/sm.log")" = 1 ] && [ "$(grep -c '^interact-done 1' "$work/sm.log")" = 1 ] &&
  grep -x 'interact-done 1 cancel=1' "$work/sm.log" >/dev/null ||
  fail "the interaction went $(grep '^interact' "$work/sm.log" | tr '\n' '|')"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended after No"
window_of "$editor" "$pid" >/dev/null
[ "$(spi text "$editor" text 'Description:')" = 'not saved' ] || fail "the change in the editor went: $(spi text "$editor" text 'Description:')"
grep -q '^ReindexAtStart=1'$'\r''\?$' "$ini" || fail "the refused logout marked the run as properly ended"
[ "$(backups)" = "$before" ] || fail "a backup was made: $(backups) (before: $before)"
[ "$(grep -i '^FileBackUpSeqNr=' "$ini" || true)" = "$seq_before" ] || fail "the backup number moved on"
shot logout-refused
echo "logout refused: one interaction ended with cancel=1, ShutdownCancelled, the program and the change kept, ReindexAtStart=1, no backup"

# ---- the logout agreed: Yes to the question and to the close box
step="logout agreed"
kill -USR1 "$sm"
answer Attention 'Do you really want to discard your changes?' y
answer 'End Korvella' 'Do you really want to close Korvella?' y
ended 'the agreed logout'
sm_says 'save-yourself-done 1 success=1'
grep -x 'interact-done 1 cancel=0' "$work/sm.log" >/dev/null || fail "no interaction ended without a cancel"
! grep -x 'shutdown-cancelled' "$work/sm.log" | sed -n 2p | grep . >/dev/null || fail "the agreed logout was cancelled"
grep -q '^ReindexAtStart=0'$'\r''\?$' "$ini" || fail "ReindexAtStart is not 0 after the agreed logout"
[ "$(backups)" != "$before" ] || fail "no close-time backup after the agreed logout (the stamp had changed)"
! lo live "$tables" CAVEIMAG.DBF IMDESCR | grep -xF 'not saved' >/dev/null || fail "the discarded change was written"
echo "logout agreed: Yes twice, status 0, ReindexAtStart=0, the backup made ($(backups)), the change discarded"
echo "logout check passed"
