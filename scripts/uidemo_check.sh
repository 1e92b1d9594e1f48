#!/usr/bin/env bash
# The window library seen from outside: runs build/tools/uidemo pages on Xvfb and drives them with
# xdotool. Usage: scripts/uidemo_check.sh [build folder] [screenshot folder]
# Starts an Xvfb of its own when no display is set. Fails on the first check that does not hold.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shots=${2:-$build/uidemo-shots}
uidemo="$PWD/$build/tools/uidemo"
. scripts/stop_xvfb.sh
xvfb="" pid=""
export KORVELLA_HOME XDG_RUNTIME_DIR XAUTHORITY
KORVELLA_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then stop_xvfb "$xvfb"; fi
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
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$XAUTHORITY" \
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

# ---- the cave grid: 100,000 caves, colours, the stored column order, the empty set

# ini_keys SECTION: the keys of that section of Korvella.INI, in file order, joined by blanks.
ini_keys() {
  tr -d '\r' <"$KORVELLA_HOME/Korvella.INI" |
    awk -v s="[$1]" '/^\[/ { on = ($0 == s); next } on && /=/ { sub(/=.*/, ""); printf "%s%s", sep, $0; sep = " " }'
}
# ini_value SECTION KEY
ini_value() {
  tr -d '\r' <"$KORVELLA_HOME/Korvella.INI" |
    awk -v s="[$1]" -v k="$2" '/^\[/ { on = ($0 == s); next } on && index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }'
}
# pixels PNG COLOUR: how many pixels of the picture have exactly that colour.
pixels() {
  convert "$1" -alpha off -fill black +opaque "$2" -fill white -opaque "$2" -colorspace gray -format '%[fx:int(mean*w*h+0.5)]' info:
}
# start_slow PAGE [args]: start, waiting up to 60 s for the window (a page that first writes tables).
start_slow() {
  local page=$1
  shift
  "$uidemo" "$page" "$@" & pid=$!
  win=""
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --name "^uidemo: $page\$" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && return 0
    sleep 0.1
  done
  fail "page $page shows no window titled \"uidemo: $page\" within 60 s"
}
readonly grid_default_order="DC TP IM ST CANUMBER CAZONE CANAME CASYSTEM CADEPTH CADEV CACYCODE CAPROVDEP CALOCAL CAMASSIF CAAREA CAPERSPECT CAXCOORD CAYCOORD CAZCOORD CACORSYS CAEXPLNAME CATYPEENTR CAOLDNR1 CAAUTHOR CAENTDATE CAMODDATE CAMAP"

# english_texts: English as the language, so captions show their texts (the libraries are read
# from the build's program folder, never from KORVELLA_HOME).
english_texts() {
  local ini="$KORVELLA_HOME/Korvella.INI"
  if [ -s "$ini" ] && grep -q '^Language=' "$ini"; then
    sed -i 's/^Language=[^\r]*/Language=E/' "$ini"
  else
    printf '[Default]\r\nLanguage=E\r\n' >>"$ini"
  fi
}

check_grid_100000_caves() {
  local t0 green red widths
  english_texts
  t0=${EPOCHREALTIME/[.,]/}
  start_slow grid --caves 100000
  echo "uidemo check: grid with 100,000 caves written, indexed and shown in $(((${EPOCHREALTIME/[.,]/} - t0) / 1000)) ms"
  sleep 1
  import -window root "$shots/grid.png"
  green=$(pixels "$shots/grid.png" '#00FF00')
  red=$(pixels "$shots/grid.png" '#FF0000')
  echo "uidemo check: grid screenshot: $green green and $red red pixels"
  [ "$green" -gt 20000 ] || fail "no green rows of finished caves in $shots/grid.png ($green green pixels)"
  [ "$red" -gt 2000 ] || fail "no red name cells of confidential caves in $shots/grid.png ($red red pixels)"
  press '^uidemo: grid$' Escape
  ended
  [ "$(ini_keys ColPos_UIDEMOGRIDWIN)" = "$grid_default_order" ] ||
    fail "[ColPos_UIDEMOGRIDWIN] after the first close: \"$(ini_keys ColPos_UIDEMOGRIDWIN)\""
  [ "$(ini_value Defaults RestoreColPosAtNextStart_UIDEMOGRIDWIN)" = 1 ] || fail "RestoreColPosAtNextStart_UIDEMOGRIDWIN is not 1"
  [ "$(ini_keys ColWidth_UIDEMOGRIDWIN)" = "$grid_default_order" ] ||
    fail "[ColWidth_UIDEMOGRIDWIN] lacks an entry per column: \"$(ini_keys ColWidth_UIDEMOGRIDWIN)\""
  widths=$(tr -d '\r' <"$KORVELLA_HOME/Korvella.INI" | awk '/^\[/ { on = ($0 == "[ColWidth_UIDEMOGRIDWIN]"); next } on && /=./')
  [ -z "$widths" ] || fail "[ColWidth_UIDEMOGRIDWIN] holds widths no one dragged: $widths"
  # A later start opens the tables as they are.
  t0=${EPOCHREALTIME/[.,]/}
  start_slow grid
  echo "uidemo check: grid over 100,000 caves shown $(((${EPOCHREALTIME/[.,]/} - t0) / 1000)) ms after a later start (goal 2000 ms)"
  # The footer's "Group" under Place groups the caves by place: a grey header row per place.
  local grey HEIGHT=0
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" 690 $((HEIGHT - 26)) click 1
  sleep 1
  import -window root "$shots/grid-groups.png"
  grey=$(pixels "$shots/grid-groups.png" '#C0C0C0')
  echo "uidemo check: grid grouped by place: $grey grey pixels of header rows"
  [ "$grey" -gt 20000 ] || fail "a click on the Place footer shows no group header rows in $shots/grid-groups.png"
  press '^uidemo: grid$' Escape
  ended
}

check_grid_order_edited_by_hand() {
  local ini="$KORVELLA_HOME/Korvella.INI" expected
  # Map moved first, a name the grid lacks added, Tot.Dep removed.
  tr -d '\r' <"$ini" | awk '
    /^\[/ { on = ($0 == "[ColPos_UIDEMOGRIDWIN]"); print; if (on) { print "CAMAP=1"; print "CAGONE=2" } next }
    on && (/^CAMAP=/ || /^CADEPTH=/) { next }
    { print }' | sed 's/$/\r/' >"$ini.new"
  mv "$ini.new" "$ini"
  start_slow grid
  sleep 0.5
  import -window root "$shots/grid-order-edited.png"
  press '^uidemo: grid$' Escape
  ended
  expected="CAMAP $(echo "$grid_default_order" | sed 's/ CADEPTH//; s/ CAMAP$//') CADEPTH"
  [ "$(ini_keys ColPos_UIDEMOGRIDWIN)" = "$expected" ] ||
    fail "the order edited by hand came back as \"$(ini_keys ColPos_UIDEMOGRIDWIN)\", not \"$expected\""
}

check_grid_empty_blue_area() {
  local blue before
  before=$(ini_keys ColPos_UIDEMOGRIDWIN)
  start_slow grid-empty
  sleep 1
  import -window root "$shots/grid-empty.png"
  blue=$(pixels "$shots/grid-empty.png" '#0000FF')
  [ "$blue" -gt 100000 ] || fail "grid-empty shows no blue information area ($blue blue pixels)"
  press '^uidemo: grid-empty$' Escape
  ended
  # Its layout is its own window's.
  [ "$(ini_keys ColPos_UIDEMOGRIDWIN)" = "$before" ] || fail "grid-empty changed the grid's stored order"
  [ "$(ini_value Defaults RestoreColPosAtNextStart_UIDEMOGRIDEMPTYWIN)" = 1 ] || fail "grid-empty stored no order of its own"
}

# Rows as high as their pictures (10, 40, 100, 150 cut to 100, 70, 25 pixels), all on screen.
check_grid_row_heights() {
  local magenta
  start grid-rowheights
  sleep 1
  import -window root "$shots/grid-rowheights.png"
  magenta=$(pixels "$shots/grid-rowheights.png" '#FF00FF')
  [ "$magenta" -eq $((40 * 345)) ] ||
    fail "grid-rowheights: $magenta magenta pixels, not $((40 * 345)): the rows are not as high as their pictures"
  press '^uidemo: grid-rowheights$' Escape
  ended
}

check_screenshots
check_bases_unknown_command
check_sizeable_keeps_its_size
check_history_completes
check_log_saved_through_the_dialog
check_log_running_yes_then_no
check_progress_abort
check_grid_100000_caves
check_grid_order_edited_by_hand
check_grid_empty_blue_area
check_grid_row_heights
echo "uidemo check: ok (screenshots in $shots)"
