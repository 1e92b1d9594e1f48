#!/usr/bin/env bash
# The image link editor of the real program, seen from outside: the program runs on an X server of
# its own with the accessibility bus, over a cave whose image link is an 80 x 40 magenta picture at
# 100 dpi. The zoom steps 1, 2, -1, -2, 1 are counted in screen pixels; a fitted and an unfitted
# print go through the real print dialog (its output file typed in) into PDF files that poppler
# reads: the title, one page, landscape, the fitted picture across the printable width, the
# unfitted one 0.8 x 0.4 inches, no text.
# Usage: korvella_imageview.sh PROGRAM XCLOSE   (KV_VIEW_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_VIEW_BUS:-}" ]; then
  exec env KV_VIEW_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_VIEW_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
export HOME="$work/user"
mkdir -p "$HOME"
detail='Cave detail' editor='Image viewer'
step="set-up" acts=""
fail() {
  echo "image view check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$editor" >"$work/failed.txt" 2>&1 && keep failed.txt
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
for tool in pdfinfo pdftoppm pdftotext; do command -v "$tool" >/dev/null || fail "no $tool (poppler-utils)"; done
lo() { "$py" "$here/links_outside.py" "$@"; }
iv() { "$py" "$here/imageview_outside.py" "$@"; }
# width_now: the magenta picture's width on screen.
width_now() {
  sleep 0.5
  shot zoom
  local b
  b=$(iv ink "$work/zoom.png") || fail "no picture on the screen"
  read -r _ _ w _ <<<"$b"
  echo "$w"
}
# print_to FILE ANSWER: Cfg Printer, the output file typed into Qt's print dialog, then Print and
# the answer to "Fit image to page?".
print_to() {
  click_on "$editor" "push button" 'Cfg Printer'
  local dialog
  dialog=$(window_of Print)
  sleep 0.5
  # Qt's dialog on the PDF printer shows its output file field at once.
  spi focus Print text 'Output file:' || fail "no output file field in the print dialog"
  press "$dialog" ctrl+a
  xdotool type --delay 5 "$1"
  click_on Print "push button" Print
  gone Print
  click_on "$editor" "push button" 'Print'
  answer Print 'Fit image to page?' "$2"
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  [ -s "$1" ] || fail "no PDF written at $1"
  [ "$(pdfinfo "$1" | sed -n 's/^Title: *//p')" = 'Image viewer Print Job' ] || fail "the title: $(pdfinfo "$1" | grep Title)"
  [ "$(pdfinfo "$1" | sed -n 's/^Pages: *//p')" = 1 ] || fail "not one page"
  [ -z "$(pdftotext "$1" - | tr -d '[:space:]')" ] || fail "text on the page"
  pdftoppm -r 100 -png -singlefile "$1" "$1.raster"
  iv pdfink "$1.raster.png" || fail "nothing printed on the page"
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR PATH
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_link_caves.py" "$tables" "$home" || fail "the fixture writer failed"
iv picture "$home/LINKS/big.jpg" 80 40 100
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="opening"
start_answered "$title"
open_image_editor Big.JPG
spi window "$detail" || fail "the screen reader has no detail window"
spi window "$editor" || fail "the screen reader has no editor"

step="fit and zoom"
sleep 1
shot fitted
read -r _ _ fw fh <<<"$(iv ink "$work/fitted.png")" || fail "no fitted picture"
[ "$fw" -gt 160 ] && [ $((fw - 2 * fh)) -ge -2 ] && [ $((fw - 2 * fh)) -le 2 ] ||
  fail "the fitted picture is $fw x $fh"
click_on "$editor" "check box" 'Fit to window'
steps="$(width_now)"
for b in 'Zoom +' 'Zoom -' 'Zoom -' 'Zoom +'; do
  click_on "$editor" "push button" "$b"
  steps="$steps $(width_now)"
done
[ "$steps" = "80 160 80 40 80" ] || fail "the widths at 1, 2, -1, -2, 1 were $steps"
echo "fit and zoom: fitted $fw x $fh; widths $steps at the factors 1, 2, -1, -2, 1"

step="fitted print"
read -r x y w h pw ph <<<"$(print_to "$work/fitted.pdf" y)"
[ "$pw" -gt "$ph" ] || fail "the page is not landscape ($pw x $ph)"
# Centred across the printable width: the same margin either side, the aspect kept.
[ $((x - (pw - x - w))) -ge -2 ] && [ $((x - (pw - x - w))) -le 2 ] || fail "not centred: $x $w of $pw"
[ $((w - 2 * h)) -ge -3 ] && [ $((w - 2 * h)) -le 3 ] || fail "the aspect is lost: $w x $h"
[ "$w" -gt $((pw * 8 / 10)) ] || fail "only $w of $pw wide"
echo "fitted print: $w x $h of the page's $pw x $ph at 100 dpi, centred"

step="unfitted print"
read -r x y w h pw ph <<<"$(print_to "$work/plain.pdf" n)"
# 0.8 x 0.4 inches at 100 dpi: 80 x 40 raster pixels, within 2 %.
[ "$w" -ge 78 ] && [ "$w" -le 82 ] && [ "$h" -ge 39 ] && [ "$h" -le 41 ] || fail "printed $w x $h, not 80 x 40"
echo "unfitted print: $w x $h raster pixels at 100 dpi (0.8 x 0.4 inches)"

step="close"
"$xclose" "$(window_of "$editor")" || fail "could not close the editor"
gone "$editor"
"$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "image view check passed"
