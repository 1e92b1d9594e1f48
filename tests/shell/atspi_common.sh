# What the outside checks driven through the screen reader share; sourced after outside_common.sh.
# The check sets `py`, `here`, `work`, `shots` (a folder for screenshots, or empty) and `acts`, and
# defines `fail MESSAGE`.

# start_a11y: the accessibility bus of the session, for the program started next (after start_xvfb).
start_a11y() {
  dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR ${1:+"$@"}
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    fail "no accessibility bus"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
}
keep() { if [ -n "${shots:-}" ]; then mkdir -p "$shots" && cp "$work/$1" "$shots/"; fi; }
spi() { "$py" "$here/filters_atspi.py" "$@"; }
shot() { import -window root "$work/$1.png" || fail "no screenshot"; keep "$1.png"; }
# click "X Y", double_click "X Y"
click() { local x y; read -r x y <<<"$1"; xdotool mousemove "$x" "$y" click 1; }
double_click() { local x y; read -r x y <<<"$1"; xdotool mousemove "$x" "$y" click --repeat 2 --delay 60 1; }
# click_on TITLE ROLE NAME: a click in the middle of the object.
click_on() {
  local at
  at=$(spi centre "$@") || fail "no $2 \"$3\" in the window $1"
  click "$at"
}
# act TITLE ROLE NAME: its default action through the screen reader, left running: an action that
# opens a box may keep its answer back until the box is answered.
act() {
  "$py" "$here/cavetable_atspi.py" press "$2" "$3" >>"$work/act.log" 2>&1 &
  acts="$acts $!"
}
# window_of TITLE [PID]: the X window of a visible window so titled (blanks round it allowed), of
# that process when given.
window_of() {
  local w=""
  for _ in $(seq 100); do
    w=$(xdotool search --all --onlyvisible ${2:+--pid "$2"} --name "^ *$1 *\$" 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "no window titled \"$1\""
  echo "$w"
}
# gone TITLE [PID]: waits until no such window is on the screen.
gone() {
  for _ in $(seq 100); do
    xdotool search --all --onlyvisible ${2:+--pid "$2"} --name "^ *$1 *\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the window \"$1\" did not go"
}
# answer TITLE TEXT KEY: waits for the box titled exactly so that says TEXT (a line of it), types KEY;
# what it said is kept in box.txt. Boxes answered before are passed over: one may still be on its
# way off the screen as the next of the same title comes.
answered=" "
answer() {
  local box="" said="" re
  re=$(sed 's/[][\.*^$?+(){}|]/\\&/g' <<<"$1")  # the title taken literally ("Convert links?")
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --name "^$re\$" 2>/dev/null || true); do
      case "$answered" in *" $w "*) continue ;; esac
      modal "$w" || continue
      said=$(spi texts "$1" 2>/dev/null || true)
      if grep -qF -- "$2" <<<"$said"; then box=$w; break; fi
    done
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no box \"$1\" saying \"$2\" (it says: $said)"
  printf '%s\n' "$said" >"$work/box.txt"
  press "$box" "$3"
  answered="$answered$box "
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$re\$" 2>/dev/null | grep -x "$box" >/dev/null || return 0
    sleep 0.1
  done
  fail "the box \"$1\" stayed after $3"
}
# waits_for TITLE TEXT: until a label of the window says TEXT.
waits_for() {
  local said
  for _ in $(seq 300); do
    said=$(spi texts "$1" 2>/dev/null || true)
    grep -qF -- "$2" <<<"$said" && return 0
    sleep 0.2
  done
  fail "the window \"$1\" never said \"$2\" (it says: $(spi texts "$1" 2>/dev/null | tr '\n' '|'))"
}
# cell_of GRID.json NUMBER: the middle of the Name cell of the cave so numbered: X Y.
cell_of() {
  "$py" - "$1" "$2" <<'PY'
import json, sys
g = json.load(open(sys.argv[1], encoding='utf-8'))
caps = [c['name'].strip() for c in g['captions']]
n, name = caps.index('Number'), caps.index('Name')
row = next(r for r in g['rows'] if r[n]['name'].strip() == sys.argv[2])
e = row[name]['extents']
print(e[0] + e[2] // 2, e[1] + e[3] // 2)
PY
}
# open_image_page: from the main window, cave B-10's detail window (titled $detail) on its image page.
open_image_page() {
  "$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
  spi grid "$work/grid.json" || fail "no cave table window"
  double_click "$(cell_of "$work/grid.json" B-10)"
  window_of "$detail" >/dev/null
  click_on "$detail" "page tab" 'Image links'
  sleep 0.5
}
# open_image_editor NAME: the image page, the row of the file NAME chosen and its editor (titled
# $editor) opened.
open_image_editor() {
  open_image_page
  "$py" "$here/links_outside.py" grid "$detail" "$work/images.json" || fail "no grid on the image page"
  click "$("$py" "$here/links_outside.py" cell "$work/images.json" 'File Name' "$1")" || fail "no row $1"
  sleep 0.3
  click_on "$detail" "push button" 'Preview/edit link'
  window_of "$editor" >/dev/null
}
