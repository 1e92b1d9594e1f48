# What the outside checks of the real program share; sourced by them first. Sourcing makes the
# temporary folder `work` with the program folder KORVELLA_HOME and the runtime folder in it, and
# removes it at the end with the processes `pid` and `xvfb` (the program and the X server, set when
# started). The checks set `program` and `xclose` and define `fail MESSAGE`.
# KV_OUTSIDE_WM=openbox runs the X server with Debian's openbox as window manager (frames, focus and
# stacking as on a desktop); empty or unset: no window manager.
# A pipeline tests its output with `grep … >/dev/null`, never `grep -q`: under pipefail the writer
# that grep -q stopped reading from dies of SIGPIPE and fails the test on a line that was there.
work=$(mktemp -d)
export KORVELLA_HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$KORVELLA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/stop_xvfb.sh"
xvfb="" pid="" wm=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then stop_xvfb "$xvfb"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb: an X server of our own, on a display it picks itself (-displayfd), so runs side by
# side never share one; exports DISPLAY and XAUTHORITY. -noreset: by default the server resets when
# its last client leaves, and a client connecting meanwhile is refused; the readiness probe below
# is such a last client, and under a loaded run the program once met the reset ("could not connect").
start_xvfb() {
  export XAUTHORITY="$work/Xauthority"
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  touch "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -auth "$XAUTHORITY" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(tr -d '\n' <"$work/display")"
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
  local ready=""
  for _ in $(seq 100); do
    if xdotool getmouselocation >/dev/null 2>&1; then ready=1; break; fi
    sleep 0.1
  done
  [ -n "$ready" ] && kill -0 "$xvfb" 2>/dev/null || fail "Xvfb on $DISPLAY does not answer: $(cat "$work/xvfb.log")"
  case "${KV_OUTSIDE_WM:-}" in
    "") ;;
    openbox) start_openbox ;;
    *) fail "unknown window manager KV_OUTSIDE_WM=$KV_OUTSIDE_WM (openbox or empty)" ;;
  esac
}

# start_openbox: openbox on the check's display with its default configuration and no session
# manager; waits until it has taken the screen (its check window on the root window).
start_openbox() {
  command -v openbox >/dev/null || fail "no openbox (scripts/setup.sh installs it)"
  mkdir -p "$work/config"
  # Under a loaded run openbox has once found the fresh display not yet open to it: it is tried
  # again, three times in all, before the check fails.
  local try
  for try in 1 2 3; do
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && return 0
      kill -0 "$wm" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=""
    echo "openbox try $try did not take $DISPLAY: $(cat "$work/openbox.log")" >&2
    sleep 1
  done
  fail "openbox did not take the display: $(cat "$work/openbox.log")"
}

# raise_window WINDOW: brings it to the front; a window manager is asked (raising the window itself
# would only raise it inside its frame).
raise_window() {
  if [ -n "$wm" ]; then xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowactivate "$1"; else xdotool windowraise "$1"; fi
}

# frame_of WINDOW: the window manager's frame around it, "LEFT RIGHT TOP BOTTOM" (0 0 0 0 without one).
frame_of() {
  local f
  f=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  echo "${f:-0 0 0 0}"
}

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

# start_answered TITLE: starts "$program" (the check's variable) and answers each box of the
# start-up by Return (its default button) until the main window, titled by the pattern TITLE, is
# alone for two seconds; sets `pid`, `main` and `boxes` (the names of the boxes answered).
start_answered() {
  local title=$1 quiet=0 box name w
  QT_QPA_PLATFORM=xcb "$program" >>"$work/out.log" 2>&1 &
  pid=$!
  main="" boxes=""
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
      boxes="${boxes}[$name]"
      press "$box" Return
      quiet=0
      sleep 0.3
      continue
    fi
    if [ -n "$main" ]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 20 ] && return 0
    fi
    sleep 0.1
  done
  [ -n "$main" ] || fail "no main window titled $title (boxes answered: $boxes)"
}

# modal WINDOW: whether it is a box. The wait windows and the progress window show beside the
# boxes (some with the same caption), take no answer and may be gone the next moment.
modal() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep _NET_WM_STATE_MODAL >/dev/null; }

# close_confirmed MAINWINDOW INI: the close box asks, Return answers Yes; the program must end with
# status 0 and the run marked as properly ended.
close_confirmed() {
  local main=$1 ini=$2 question=""
  "$xclose" "$main" || fail "could not send the close request"
  for _ in $(seq 100); do
    question=$(xdotool search --onlyvisible --name '^End Korvella$' 2>/dev/null | head -n 1 || true)
    [ -n "$question" ] && break
    sleep 0.1
  done
  [ -n "$question" ] || fail "the close box asked nothing"
  press "$question" Return
  ended Yes
  grep -q '^ReindexAtStart=0'$'\r''\?$' "$ini" || fail "ReindexAtStart is not 0 after the confirmed close"
}

# ended WHAT: waits until the program has ended after WHAT; it must end with status 0.
ended() {
  local status=""
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e; wait "$pid"; status=$?; set -e
      pid=""
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || fail "the program did not end after $1"
  [ "$status" -eq 0 ] || fail "exit status $status"
}
