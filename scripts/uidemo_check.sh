#!/usr/bin/env bash
# The window library seen from outside: runs build/tools/uidemo pages on Xvfb and drives them with
# xdotool. Usage: scripts/uidemo_check.sh [build folder] [screenshot folder]
# Starts an Xvfb of its own when no display is set. Fails on the first check that does not hold.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shots=${2:-$build/uidemo-shots}
uidemo="$PWD/$build/tools/uidemo"
xvfb="" pid=""
export KORVELLA_HOME XDG_RUNTIME_DIR XAUTHORITY
KORVELLA_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$KORVELLA_HOME" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

fail() { echo "uidemo check FAILED: $*" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks the free display itself (-displayfd): xvfb-run -a can hand two runs side by side the
  # same one. The server takes every cookie in its file; the client's entry follows once the
  # display is known.
  XAUTHORITY="$XDG_RUNTIME_DIR/Xauthority"
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  touch "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$XAUTHORITY" \
    3>"$XDG_RUNTIME_DIR/display" 2>"$XDG_RUNTIME_DIR/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.1; done
  [ -s "$XDG_RUNTIME_DIR/display" ] || fail "Xvfb did not start: $(cat "$XDG_RUNTIME_DIR/xvfb.log")"
  export DISPLAY=":$(tr -d '\n' <"$XDG_RUNTIME_DIR/display")"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
fi
# The X server may still be starting.
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$shots"
export QT_QPA_PLATFORM=xcb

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
# ended [TENTHS]: waits (5 s unless told) until the page's process has ended.
ended() {
  for _ in $(seq "${1:-50}"); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || true; return 0; }
    sleep 0.1
  done
  fail "the process did not end with its window"
}
# shown REGEX: waits for a window whose title matches; sets box.
shown() {
  box=""
  for _ in $(seq 50); do
    box=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$box" ] && return 0
    sleep 0.1
  done
  fail "no window titled \"$1\" came up"
}
# press REGEX KEY...: once the window titled REGEX has the keyboard focus, types the keys there.
# Through XTEST only: a key sent to a given window that its press closes would be released into a
# window that is gone, and the server would then repeat it for every later check.
press() {
  local title=$1 focused
  shift
  for _ in $(seq 50); do
    focused=$(xdotool getwindowfocus getwindowname 2>/dev/null || true)
    if [[ $focused =~ $title ]]; then
      xdotool key "$@"
      return 0
    fi
    sleep 0.1
  done
  fail "the window titled \"$title\" never had the focus (it is on \"$focused\")"
}
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
# sized WIN WxH: whether the window comes to that size within 5 s.
sized() {
  for _ in $(seq 50); do
    [ "$(size "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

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
  press '^uidemo: bases$' space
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
  sized "$win" 900x700 || fail "sizeable did not take 900x700 (it is $(size "$win"))"
  press '^uidemo: sizeable$' Escape
  ended
  grep -qi '^WindowWidth_UIDEMOSIZEABLEWIN=900' "$KORVELLA_HOME/Korvella.INI" || fail "width not stored"
  start sizeable
  sized "$win" 900x700 || fail "sizeable reopened at $(size "$win"), not 900x700"
  stop
}

# The rows of the input-history table, tab-separated: number, deleted mark, then its fields.
history_rows() {
  local table
  table=$(find "$KORVELLA_HOME/DBFFiles" -maxdepth 1 -iname 'EDITSTR.DBF' | head -n 1)
  [ -n "$table" ] || fail "no input-history table EDITSTR.DBF in $KORVELLA_HOME/DBFFiles"
  "$PWD/$build/tools/xbtool" dump "$table" | tail -n +2
}

check_history_completes() {
  start history
  press '^uidemo: history$' d u
  # Longer than the 300 ms type-ahead pause.
  sleep 1
  import -window root "$shots/history-completed.png"
  press '^uidemo: history$' Tab
  # What the author field holds goes, through the clipboard, into the place box, which the close
  # remembers too: so the table shows whether Tab kept the completion.
  press '^uidemo: history$' shift+Tab ctrl+a ctrl+c Tab ctrl+v
  import -window root "$shots/history-tabbed.png"
  press '^uidemo: history$' Escape
  ended
  local rows
  rows=$(history_rows)
  printf '%s\n' "$rows" | awk -F'\t' '$2 == " " && toupper($6) ~ /^ *DU *$/ { found = 1 } END { exit !found }' &&
    fail "the history holds a \"du\" row: $rows"
  printf '%s\n' "$rows" | awk -F'\t' '$2 == " " && $4 == "CBPLACE" && $6 == "Dupont" { found = 1 } END { exit !found }' ||
    fail "after du, a pause and Tab the author field did not hold Dupont (history: $rows)"
}

# The log page's 50 lines as the window saves them: Windows-1252, CR LF, "ERR " or four blanks.
expected_log() {
  local i text
  for i in $(seq 50); do
    if [ "$i" -eq 17 ]; then
      text=$'Record 17: the remark holds a line break\r\nand goes on here'
    elif [ "$i" -eq 23 ]; then
      text="Record 23: Grotte de l'Été, accents é ü €"
    elif [ $((i % 5)) -eq 0 ]; then
      text="Record $i: ERROR the cave number is missing, the record was skipped"
    else
      text="Record $i imported"
    fi
    if [ $((i % 5)) -eq 0 ]; then printf 'ERR %s\r\n' "$text"; else printf '    %s\r\n' "$text"; fi
  done | iconv -f UTF-8 -t WINDOWS-1252
}

check_log_saved_through_the_dialog() {
  local saved="$KORVELLA_HOME/saved.log"
  start log
  press '^uidemo: log$' space
  shown '^Save logging as\.\.\.$'
  import -window root "$shots/log-save-dialog.png"
  press '^Save logging as\.\.\.$' ctrl+a
  xdotool type "$saved"
  press '^Save logging as\.\.\.$' Return
  shown '^Save Logging$'
  import -window root "$shots/log-saved.png"
  [ -f "$saved" ] || fail "the save dialog wrote no $saved"
  cmp -s "$saved" <(expected_log) || fail "the saved log differs from the log's lines: $(cmp "$saved" <(expected_log) 2>&1 || true)"
  press '^Save Logging$' Return
  press '^uidemo: log$' Escape
  ended
}

# ended_at_once WHAT: the process ends within 3 s, long before its run would have.
ended_at_once() {
  local t0=${EPOCHREALTIME/[.,]/}
  ended 30
  echo "uidemo check: $1 ended $(((${EPOCHREALTIME/[.,]/} - t0) / 1000)) ms after the answer"
}

check_log_running_yes_then_no() {
  start log-running
  press '^uidemo: log-running$' space
  shown '^Cancel this operation$'
  import -window root "$shots/log-running-cancel.png"
  kill -0 "$pid" 2>/dev/null || fail "log-running ended before it was asked to"
  press '^Cancel this operation$' y
  shown '^Save logging$'
  press '^Save logging$' n
  ended_at_once "log-running after Yes and No"
}

check_progress_abort() {
  start progress
  kill -0 "$pid" 2>/dev/null || fail "progress ended before Abort"
  press '^uidemo: progress$' space
  ended_at_once "progress after Abort"
}

check_screenshots
check_bases_unknown_command
check_sizeable_keeps_its_size
check_history_completes
check_log_saved_through_the_dialog
check_log_running_yes_then_no
check_progress_abort
echo "uidemo check: ok (screenshots in $shots)"
