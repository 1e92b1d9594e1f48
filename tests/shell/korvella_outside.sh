#!/usr/bin/env bash
# Starts the real program on an X server of its own with a prepared program folder, answers every
# start-up box by key, opens the cave table window from the navigation bar by keys, closes the main
# window through its close box and answers the question by key; then checks the exit status and
# that the run was marked as properly ended.
# Usage: korvella_outside.sh PROGRAM XCLOSE   (KV_OUTSIDE_SHOT=FILE.png: a screenshot on the way)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
program=$1 xclose=$2 py3=/usr/bin/python3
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

# A first start with the splash: its first question comes above the splash, which stays on top of
# everything else. X lists the windows from the bottom up: the window manager's stacking list,
# without one the root window's children.
stacking() {
  if [ -n "${KV_OUTSIDE_WM:-}" ]; then
    xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//' | tr ',' '\n' | while read -r id; do [ -n "$id" ] && echo $((id)); done
  else
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' | while read -r id; do echo $((id)); done | tac
  fi
}
export KORVELLA_HOME="$work/splash"
mkdir -p "$KORVELLA_HOME"
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=1\r\n' >"$KORVELLA_HOME/Korvella.INI"
QT_QPA_PLATFORM=xcb "$program" >>"$work/out.log" 2>&1 &
pid=$!
splash="" box=""
for _ in $(seq 100); do
  splash=$(xdotool search --onlyvisible --name '^Splash$' 2>/dev/null | head -n 1 || true)
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    modal "$w" && box=$w && break
  done
  [ -n "$splash" ] && [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$splash" ] || fail "no splash at a first start with the splash on"
[ -n "$box" ] || fail "no question while the splash is shown"
sleep 0.5
if [ -n "${KV_OUTSIDE_SHOT:-}" ]; then import -window root "${KV_OUTSIDE_SHOT%.png}_splash.png" || true; fi
order=$(stacking | tr '\n' ' ')
above=$("$py3" - "$order" "$splash" "$box" <<'PY'
import sys
order = [int(x) for x in sys.argv[1].split()]
splash, box = int(sys.argv[2]), int(sys.argv[3])
print("yes" if splash in order and box in order and order.index(box) > order.index(splash) else "no %s" % order)
PY
)
[ "$above" = yes ] || fail "the question \"$(xdotool getwindowname "$box")\" is under the splash ($above; splash $splash, box $box)"
echo "the first question \"$(xdotool getwindowname "$box")\" is above the splash"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
echo "outside check passed"
