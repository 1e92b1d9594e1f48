#!/usr/bin/env bash
# Starts the real program on an X server of its own with a prepared program folder, answers every
# start-up box by key, opens the cave table window from the navigation bar by keys, closes the main
# window through its close box and answers the question by key; then checks the exit status and
# that the run was marked as properly ended.
# Usage: korvella_outside.sh PROGRAM XCLOSE   (KV_OUTSIDE_SHOT=FILE.png: a screenshot on the way)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
program=$1 xclose=$2
. "$(dirname "$0")/outside_common.sh"
fail() { echo "outside check FAILED: $*" >&2; [ -f "$work/out.log" ] && sed 's/^/  program: /' "$work/out.log" >&2; exit 1; }

start_xvfb

# A first start: the language is set, the splash is off; everything else the program does itself.
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$KORVELLA_HOME/Korvella.INI"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
start_answered "$title"
echo "start-up boxes answered: $boxes"
grep -q '^ReindexAtStart=1' "$KORVELLA_HOME/Korvella.INI" || fail "ReindexAtStart is not 1 while the program runs"

# By keys alone: the navigation bar has the focus, Down reaches "Table of caves", Return opens the
# cave table window. It is a sub-window inside the main window, no window of its own for X: its
# grid's title band (blue) on the screen tells it is there.
blue() { import -window root "$work/screen.png" && convert "$work/screen.png" -fill black +opaque '#0000FF' \
  -fill white -opaque '#0000FF' -format '%[fx:round(mean*w*h)]' info:; }
[ "$(blue)" -lt 1000 ] || fail "the screen shows the cave table's blue before it was opened"
press "$main" Down
press "$main" Return
shown=0
for _ in $(seq 100); do
  if [ "$(blue)" -ge 5000 ]; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" -eq 1 ] || fail "Down and Return on the navigation bar did not open the cave table window"
echo "keys: Down and Return opened the cave table window"

# KV_OUTSIDE_SHOT=FILE.png keeps a picture of the screen as the program runs.
if [ -n "${KV_OUTSIDE_SHOT:-}" ]; then import -window root "$KV_OUTSIDE_SHOT" || true; fi

# The close box asks; Return answers Yes.
close_confirmed "$main" "$KORVELLA_HOME/Korvella.INI"
echo "outside check passed"
