#!/usr/bin/env bash
# Starts the real program on an X server of its own with a prepared program folder, answers every
# start-up box by key, closes the main window through its close box and answers the question by
# key; then checks the exit status and that the run was marked as properly ended.
# Usage: korvella_outside.sh PROGRAM XCLOSE   (KV_OUTSIDE_SHOT=FILE.png: a screenshot on the way)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
program=$1 xclose=$2
work=$(mktemp -d)
export KORVELLA_HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XAUTHORITY="$work/Xauthority"
mkdir -p "$KORVELLA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb="" pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "outside check FAILED: $*" >&2; [ -f "$work/out.log" ] && sed 's/^/  program: /' "$work/out.log" >&2; exit 1; }

# Xvfb picks a free display itself (-displayfd), so runs side by side never share one.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(tr -d '\n' <"$work/display")"
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# A first start: the language is set, the splash is off; everything else the program does itself.
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$KORVELLA_HOME/Korvella.INI"
QT_QPA_PLATFORM=xcb "$program" >"$work/out.log" 2>&1 &
pid=$!

# press WINDOW KEY: gives the window the keyboard focus, then types the key through XTEST (a key
# sent to a window that its press closes would have its release sent to a window that is gone).
press() {
  local win=$1 key=$2 focused
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    if [ "$focused" = "$win" ]; then
      xdotool key "$key"
      return 0
    fi
    sleep 0.1
  done
  fail "window $win ($(xdotool getwindowname "$win" 2>/dev/null || true)) never had the focus"
}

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
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    case "$name" in ""|"Splash") continue ;; esac
    box=$w
    break
  done
  if [ -n "$box" ]; then
    boxes="$boxes[$(xdotool getwindowname "$box")]"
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
"$xclose" "$main" || fail "could not send the close request"
question=""
for _ in $(seq 100); do
  question=$(xdotool search --onlyvisible --name '^End Korvella$' 2>/dev/null | head -n 1 || true)
  [ -n "$question" ] && break
  sleep 0.1
done
[ -n "$question" ] || fail "the close box asked nothing"
press "$question" Return

status=""
for _ in $(seq 200); do
  if ! kill -0 "$pid" 2>/dev/null; then
    set +e; wait "$pid"; status=$?; set -e
    pid=""
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || fail "the program did not end after Yes"
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q '^ReindexAtStart=0' "$KORVELLA_HOME/Korvella.INI" || fail "ReindexAtStart is not 0 after the confirmed close"
echo "outside check passed"
