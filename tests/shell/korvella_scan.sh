#!/usr/bin/env bash
# The image link editor's scanning in the real program, seen from outside, over SANE's test
# backend (the fixture folder FIXTURE named by SANE_CONFIG_DIR): Select Source writes test:1, a
# colour scan saved as JPEG and as TIFF (the TIFF equal to scanimage's image of the same scan), a
# 1-bit grid equal too, the link saved with its stored folder, and with no device the error box.
# Usage: korvella_scan.sh PROGRAM XCLOSE FIXTURE   (KV_SCAN_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_SCAN_BUS:-}" ]; then
  exec env KV_SCAN_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2 fixture=$3
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_SCAN_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
export HOME="$work/user" XDG_DATA_HOME="$work/user/.local/share"
mkdir -p "$HOME" "$home/SCANS"
detail='Cave detail' editor='Image viewer' saving='Save the acquired image to disk now!'
step="set-up" acts=""
fail() {
  echo "scan check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/out.log" ] && sed "s/^/  out.log: /" "$work/out.log" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
lo() { "$py" "$here/links_outside.py" "$@"; }
# The backend's folders: the fixture (colour), a 1-bit grid, and none at all.
grid="$work/sane-grid" none="$work/sane-none"
mkdir -p "$grid" "$none"
cp "$fixture/dll.conf" "$fixture/test.conf" "$grid/"
sed -i 's/^mode .*/mode Gray/; s/^depth .*/depth 1/; s/^test-picture .*/test-picture "Grid"/' "$grid/test.conf"
: >"$none/dll.conf"

# same_pixels A B: ImageMagick counts the pixels that differ.
same_pixels() {
  local n
  n=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "$n" = 0 ] || fail "$(basename "$1") and $(basename "$2") differ in $n pixels"
}
# open_editor: the program on the backend folder given, the detail window of cave B-10, the image
# page and a new link's editor.
open_editor() {
  SANE_CONFIG_DIR=$1 start_answered "$title"
  open_image_page
  click "$(lo centre "$detail" "push button" 'Add link')" || fail "no Add link button"
  window_of "$editor" >/dev/null
  sleep 0.5
}
# scan_to TYPED [WRITTEN]: Acquire, Scan in the source's dialog, the name typed into the save
# dialog; the file written (WRITTEN, or the name as typed) must come.
scan_to() {
  click "$(lo centre "$editor" "push button" 'Acquire')" || fail "no Acquire button"
  local source
  source=$(window_of 'Acquire test:[01]')
  shot acquire
  press "$source" Return
  local save
  save=$(window_of "$saving")
  shot save_dialog
  press "$save" ctrl+a
  xdotool type --delay 20 "$1"
  press "$save" Return
  gone "$saving"
  local written=${2:-$1}
  for _ in $(seq 100); do [ -s "$written" ] && break; sleep 0.1; done
  [ -s "$written" ] || fail "no file $written"
}
close_all() {
  "$xclose" "$(window_of "$editor")" || true
  answer Attention 'Do you really want to discard your changes?' y
  gone "$editor"
  "$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
  gone "$detail"
  close_confirmed "$main" "$ini"
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_link_caves.py" "$tables" "$home" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="select source"
open_editor "$fixture"
click "$(lo centre "$editor" "push button" 'Select Source')" || fail "no Select Source button"
list=$(window_of 'Select Source')
shot select_source
press "$list" Down
press "$list" Return
gone 'Select Source'
grep -q '^Source=test:1'$'\r''\?$' "$ini" || fail "Korvella.INI holds $(grep -i source "$ini" || echo 'no Source')"
echo "select source: Scanner/Source=test:1"

step="scan as JPEG and TIFF"
scan_to "$home/SCANS/first" "$home/SCANS/first.JPG"
[ "$(head -c 3 "$home/SCANS/first.JPG" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "first.JPG is no JPEG"
scan_to "$home/SCANS/colour.tif"
SANE_CONFIG_DIR=$fixture scanimage -d test:1 --format=tiff -o "$work/colour.tif" || fail "scanimage failed"
same_pixels "$home/SCANS/colour.tif" "$work/colour.tif"
shot scanned
echo "scan: first.JPG a JPEG, colour.tif equal to scanimage's"

step="save the link"
click "$(lo centre "$editor" "push button" 'Save')" || fail "no Save button"
gone "$editor"
lo live "$tables" CAVEIMAG.DBF IMNAME | grep -x 'colour.tif' >/dev/null || fail "no link colour.tif: $(lo live "$tables" CAVEIMAG.DBF IMNAME | tr '\n' '|')"
lo live "$tables" CAVEIMAG.DBF IMPATH | grep -xF '..\SCANS\' >/dev/null || fail "the folders stored: $(lo live "$tables" CAVEIMAG.DBF IMPATH | tr '\n' '|')"
"$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "link: colour.tif stored in ..\\SCANS\\"

step="1-bit grid"
open_editor "$grid"
scan_to "$home/SCANS/grid.png"
SANE_CONFIG_DIR=$grid scanimage -d test:1 --format=png -o "$work/grid.png" || fail "scanimage failed"
same_pixels "$home/SCANS/grid.png" "$work/grid.png"
close_all
echo "grid: the 1-bit grid equal to scanimage's"

step="no device"
open_editor "$none"
click "$(lo centre "$editor" "push button" 'Acquire')" || fail "no Acquire button"
window_of ERROR >/dev/null
sleep 0.3
shot no_device
answer ERROR 'Unable to open Datasource' Return
"$xclose" "$(window_of "$editor")" || fail "could not close the editor"
gone "$editor"
"$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "no device: Unable to open Datasource"
echo "scan check passed"
