#!/usr/bin/env bash
# Starts the real program on an X server of its own with a prepared program folder, answers every
# start-up box by key, closes the main window through its close box and answers the question by
# key; then checks the exit status and that the run was marked as properly ended.
# Usage: korvella_outside.sh PROGRAM XCLOSE   (KV_OUTSIDE_SHOT=FILE.png: a screenshot on the way)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
program=$1 xclose=$2
. "$(dirname "$0")/outside_common.sh"
fail() { echo "outside check FAILED: $*" >&2; [ -f "$work/out.log" ] && sed 's/^/  program: /' "$work/out.log" >&2; exit 1; }

start_xvfb

# A first start: the language is set, the splash is off; everything else the program does itself.
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$KORVELLA_HOME/Korvella.INI"
QT_QPA_PLATFORM=xcb "$program" >"$work/out.log" 2>&1 &
pid=$!

title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
main="" quiet=0 boxes=""
# Each box of the start-up is answered by Return (its default button) until the main window is
# alone for two seconds.
for _ in $(seq 600); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
  main=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  box=""
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    [ "$w" = "$main" ] && continue
    modal "$w" || continue
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    [ -n "$name" ] || continue
    box=$w
    break
  done
  if [ -n "$box" ]; then
    boxes="$boxes[$name]"
    press "$box" Return
    quiet=0
    sleep 0.3
    continue
  fi
  if [ -n "$main" ]; then
    quiet=$((quiet + 1))
    [ "$quiet" -ge 20 ] && break
  fi
  sleep 0.1
done
[ -n "$main" ] || fail "no main window titled KORVELLA  Version: ... (boxes answered: $boxes)"
echo "start-up boxes answered: $boxes"
grep -q '^ReindexAtStart=1' "$KORVELLA_HOME/Korvella.INI" || fail "ReindexAtStart is not 1 while the program runs"

# KV_OUTSIDE_SHOT=FILE.png keeps a picture of the screen as the program runs.
if [ -n "${KV_OUTSIDE_SHOT:-}" ]; then import -window root "$KV_OUTSIDE_SHOT" || true; fi

# The close box asks; Return answers Yes.
close_confirmed "$main" "$KORVELLA_HOME/Korvella.INI"
echo "outside check passed"
