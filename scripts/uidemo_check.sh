#!/usr/bin/env bash
# The window library seen from outside: runs build/tools/uidemo pages on Xvfb and drives them with
# xdotool. Usage: scripts/uidemo_check.sh [build folder] [screenshot folder]
# Runs itself under xvfb-run when no display is set. Fails on the first check that does not hold.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shots=${2:-$build/uidemo-shots}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$shots"
fi
uidemo="$PWD/$build/tools/uidemo"
# The X server may still be starting.
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$shots"
export QT_QPA_PLATFORM=xcb
export KORVELLA_HOME
KORVELLA_HOME=$(mktemp -d)
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$KORVELLA_HOME" "$XDG_RUNTIME_DIR"' EXIT

fail() { echo "uidemo check FAILED: $*" >&2; exit 1; }

# start PAGE [args]: starts the page and waits for its window; sets pid and win.
start() {
  local page=$1
  shift
  "$uidemo" "$page" "$@" & pid=$!
  win=""
  for _ in $(seq 50); do
    win=$(xdotool search --name "^uidemo: $page\$" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && return 0
    sleep 0.1
  done
  fail "page $page shows no window titled \"uidemo: $page\""
}
# ended: waits until the page's process has ended.
ended() {
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    sleep 0.1
  done
  fail "the process did not end with its window"
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

check_screenshots() {
  for page in $("$uidemo" --list | awk '{print $1}'); do
    start "$page"
    sleep 1
    import -window root "$shots/$page.png"
    stop
  done
}

check_bases_unknown_command() {
  start bases
  sleep 0.5
  xdotool key --window "$win" space
  for _ in $(seq 30); do
    xdotool search --name '^ERROR$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --name '^ERROR$' >/dev/null 2>&1 || fail "Space on PBNOSUCHMETHOD opened no box titled ERROR"
  import -window root "$shots/bases-error.png"
  stop
}

check_sizeable_keeps_its_size() {
  start sizeable
  xdotool windowsize "$win" 900 700
  sleep 0.5
  [ "$(size "$win")" = "900x700" ] || fail "sizeable did not take 900x700 (it is $(size "$win"))"
  xdotool key --window "$win" Escape
  ended
  grep -qi '^WindowWidth_UIDEMOSIZEABLEWIN=900' "$KORVELLA_HOME/Korvella.INI" || fail "width not stored"
  start sizeable
  sleep 0.5
  [ "$(size "$win")" = "900x700" ] || fail "sizeable reopened at $(size "$win"), not 900x700"
  stop
}

check_screenshots
check_bases_unknown_command
check_sizeable_keeps_its_size
echo "uidemo check: ok (screenshots in $shots)"
