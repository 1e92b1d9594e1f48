#!/usr/bin/env bash
# The image link editor's EXIF window of the real program, seen from outside: the program runs on an
# X server of its own with the accessibility bus, over a cave whose image link is a camera-like JPEG
# tagged by the exiv2 tool. The window's caption, columns and rows, as the screen reader reads them,
# must be the tool's lines per group (Main the first ten places, blank values left out); Escape
# closes it. Usage: korvella_exif.sh PROGRAM XCLOSE   (KV_EXIF_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_EXIF_BUS:-}" ]; then
  exec env KV_EXIF_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_EXIF_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
picture=$home/LINKS/camera.jpg
export HOME="$work/user"
mkdir -p "$HOME"
detail='Cave detail' editor='Image viewer' exif='EXIF INFO'
step="set-up" acts=""
fail() {
  echo "EXIF check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  exit 1
}
lo() { "$py" "$here/links_outside.py" "$@"; }
eo() { "$py" "$here/exif_outside.py" "$@"; }
command -v exiv2 >/dev/null || fail "no exiv2 tool (Debian package exiv2)"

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
eo caves "$tables" "$home" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"
# The picture: more than ten tags in the first directory, a blank one among them and in the EXIF
# directory, a user comment, and a maker note under a make Exiv2 knows (the model names no camera).
convert -size 640x480 gradient:navy-khaki "$picture" || fail "ImageMagick could not write the picture"
cat >"$work/tags.txt" <<'TAGS'
set Exif.Image.ImageDescription Ascii Lake chamber
set Exif.Image.Make Ascii Canon
set Exif.Image.Model Ascii KV Outside Model 3
set Exif.Image.Orientation Short 1
set Exif.Image.XResolution Rational 300/1
set Exif.Image.YResolution Rational 300/1
set Exif.Image.ResolutionUnit Short 2
set Exif.Image.Software Ascii "    "
set Exif.Image.DateTime Ascii 2019:02:03 04:05:06
set Exif.Image.Artist Ascii Bo Lind
set Exif.Image.YCbCrPositioning Short 1
set Exif.Image.Copyright Ascii Cave club
set Exif.Photo.ExposureTime Rational 1/125
set Exif.Photo.FNumber Rational 56/10
set Exif.Photo.ISOSpeedRatings Short 1600
set Exif.Photo.DateTimeOriginal Ascii 2019:02:03 04:05:06
set Exif.Photo.Flash Short 16
set Exif.Photo.UserComment charset=Ascii Sump at the end
set Exif.Photo.ImageUniqueID Ascii " "
set Exif.Photo.LensModel Ascii KV 24mm
set Exif.Canon.OwnerName Ascii Bo Lind
set Exif.Canon.FirmwareVersion Ascii Firmware 2.1
set Exif.CanonCs.Quality Short 5
TAGS
exiv2 -m "$work/tags.txt" "$picture" || fail "the exiv2 tool could not tag the picture"
eo expect "$picture" >"$work/expected.txt" || fail "the exiv2 tool could not read the picture"

step="opening"
start_answered "$title"
open_image_editor camera.jpg

step="EXIF window"
click "$(lo centre "$editor" "push button" 'EXIF-Info')" || fail "no EXIF-Info button in the editor"
exif_window=$(window_of "$exif")
modal "$exif_window" || fail "the EXIF window is not modal"
lo grid "$exif" "$work/exif.json" || fail "the screen reader reads no list in the EXIF window"
[ "$(lo captions "$work/exif.json" | tr '\n' '|')" = 'Item|Value|Description|' ] ||
  fail "the captions read $(lo captions "$work/exif.json" | tr '\n' '|')"
eo rows "$work/exif.json" >"$work/shown.txt"
diff -u "$work/expected.txt" "$work/shown.txt" >"$work/exif.diff" || fail "the rows differ from exiv2's: $(cat "$work/exif.diff")"
[ "$(grep -c . "$work/shown.txt")" -gt 20 ] || fail "only $(grep -c . "$work/shown.txt") rows"
shot exif
echo "EXIF window: $(grep -c '|' "$work/shown.txt") tag rows in three groups, equal to exiv2's -Pn/-Pl/-Pt lines"
press "$exif_window" Escape
gone "$exif"
# Built anew on a second press, the same.
click "$(lo centre "$editor" "push button" 'EXIF-Info')" || fail "no EXIF-Info button in the editor"
exif_window=$(window_of "$exif")
lo grid "$exif" "$work/exif2.json" || fail "no list at the second press"
eo rows "$work/exif2.json" | diff -u "$work/shown.txt" - >/dev/null || fail "the second press shows other rows"
press "$exif_window" Escape
gone "$exif"
echo "EXIF window: Escape closes it; a second press lists the same rows"

step="close"
press "$(window_of "$editor")" Escape
gone "$editor"
"$xclose" "$(window_of "$detail")" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "EXIF check passed"
