#!/usr/bin/env bash
# The detail window's link pages of the real program, seen from outside: the program runs on an X
# server of its own with the accessibility bus, over a cave with image, survey-data and document
# links. The image page's captions and rows and its red row are read by the screen reader and on a
# screenshot; the image viewer, the survey viewers and the desktop's opener are stand-ins that note
# what they were given; a delete with the files sends only the one file to the check's own trash.
# Usage: korvella_links.sh PROGRAM XCLOSE   (KV_LINKS_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_LINKS_BUS:-}" ]; then
  exec env KV_LINKS_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_LINKS_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
links=$home/LINKS
export HOME="$work/user" XDG_DATA_HOME="$work/user/.local/share"
trash="$XDG_DATA_HOME/Trash/files"
mkdir -p "$HOME"
detail='Cave detail'
step="set-up" acts=""
fail() {
  echo "links check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$detail" >"$work/failed.txt" 2>&1 && keep failed.txt
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
lo() { "$py" "$here/links_outside.py" "$@"; }
# page TAB JSON: the page tab selected and its grid read.
page() {
  click_on "$detail" "page tab" "$1"
  sleep 0.5
  lo grid "$detail" "$2" || fail "no grid on the page $1"
}
# row JSON CAPTION VALUE: a click on that row's cell makes it the current row.
row() {
  local at
  at=$(lo cell "$1" "$2" "$3") || fail "no row whose $2 is \"$3\""
  click "$at"
  sleep 0.3
}
# open_external: the button of the page on show.
open_external() {
  local at
  at=$(lo centre "$detail" "push button" 'Open external') || fail "no Open external button on show"
  click "$at"
}
# handed FILE: what the stand-in noted (one argument a line, then "--"), once it has; removed.
handed() {
  for _ in $(seq 100); do
    [ -f "$1" ] && [ "$(tail -n 1 "$1")" = "--" ] && break
    sleep 0.1
  done
  [ -f "$1" ] || fail "nothing was handed to $(basename "$1")"
  head -n -1 "$1"
  rm -f "$1"
}
nothing_handed() {
  sleep 1
  ! [ -e "$work/opened.txt" ] || fail "the opener was given $(cat "$work/opened.txt")"
}

start_xvfb
# The desktop's opener and the image viewer: each notes its arguments.
mkdir -p "$work/bin"
for stand_in in xdg-open:opened viewer:viewed; do
  printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >>"%s/%s.txt"; done\nprintf -- "--\\n" >>"%s/%s.txt"\n' \
    "$work" "${stand_in#*:}" "$work" "${stand_in#*:}" >"$work/bin/${stand_in%%:*}"
  chmod +x "$work/bin/${stand_in%%:*}"
done
export PATH="$work/bin:$PATH"
start_a11y PATH

printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_link_caves.py" "$tables" "$home" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"
"$py" - "$ini" "$work/bin/viewer" <<'PY'
import sys
path, viewer = sys.argv[1], sys.argv[2]
lines = open(path, encoding='cp1252', newline='').read().split('\r\n')
i = next(n for n, l in enumerate(lines) if l.strip().lower() == '[default]')
lines.insert(i + 1, 'ExternalViewer=' + viewer)
lines[-1:] = ['[SurveyViewers]', 'DAT=' + viewer, '']
open(path, 'w', encoding='cp1252', newline='').write('\r\n'.join(lines))
PY

step="opening"
start_answered "$title"
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
spi grid "$work/grid.json" || fail "no cave table window"
double_click "$(cell_of "$work/grid.json" B-10)"
window_of "$detail" >/dev/null
spi window "$detail" || fail "the screen reader has no detail window"

# ---- the image page
step="image page"
page 'Image links' "$work/images.json"
[ "$(lo captions "$work/images.json" | tr '\n' '|')" = 'Ico|Cat|Description|Path|File Name|Author|Date|' ] ||
  fail "the captions read $(lo captions "$work/images.json" | tr '\n' '|')"
odd='a "b" $(touch pwned); c.jpg'
[ "$(lo column "$work/images.json" 'File Name')" = "$(printf '%s\n' "$odd" Big.JPG gone.jpg '*.jpg')" ] ||
  fail "the file names read $(lo column "$work/images.json" 'File Name' | tr '\n' '|')"
texts=$(spi texts "$detail")
grep -qx 'Line in red = invalid link!' <<<"$texts" || fail "no red note among $(tr '\n' '|' <<<"$texts")"
shot images
lo red "$work/images.png" "$work/images.json" 'File Name' gone.jpg >/dev/null || fail "the row of the missing file is not red"
! lo red "$work/images.png" "$work/images.json" 'File Name' Big.JPG >/dev/null ||
  fail "the row of Big.JPG, stored in another letter case than LINKS/big.jpg, is red"
echo "image page: captions, rows, red for gone.jpg and not for ..\\links\\Big.JPG"

step="image viewer"
row "$work/images.json" 'File Name' "$odd"
open_external
[ "$(handed "$work/viewed.txt")" = "$links/$odd" ] || fail "the viewer was not given the one file"
sleep 0.5
for d in "$links" "$home" "$work" "$PWD"; do ! [ -e "$d/pwned" ] || fail "a command in the name ran ($d/pwned)"; done
echo "image viewer: one argument, the absolute name with its quotes, \$( ) and ; as they are"

step="delete with the file"
row "$work/images.json" 'File Name' '*.jpg'
click "$(lo centre "$detail" "push button" 'Delete link')" || fail "no Delete link button"
answer 'Delete links' 'Delete the selected link? Continue?' y
answer 'Delete links' 'do you also want to delete the FILES as well?' y
answer 'Delete links' 'Are you really sure that you want to delete the FILES as well?' y
for _ in $(seq 50); do [ -e "$trash/*.jpg" ] && break; sleep 0.1; done
[ "$(ls -A "$trash")" = '*.jpg' ] || fail "the trash holds $(ls -A "$trash" 2>&1 | tr '\n' '|')"
for f in keep.jpg big.jpg "$odd"; do [ -f "$links/$f" ] || fail "$f went"; done
! lo live "$tables" CAVEIMAG.DBF IMNAME | grep -qxF '*.jpg' || fail "the link *.jpg is still in CAVEIMAG"
[ "$(lo live "$tables" CAVEIMAG.DBF IMNAME | wc -l)" = 3 ] || fail "CAVEIMAG holds $(lo live "$tables" CAVEIMAG.DBF IMNAME | tr '\n' '|')"
echo "delete: the literal *.jpg alone in the trash, keep.jpg and the other links kept"

# ---- the survey-data page
step="survey viewers"
page 'Survey data links' "$work/topo.json"
row "$work/topo.json" 'File Name' noext
open_external
answer ERROR 'The name of the file has no extension' Return
row "$work/topo.json" 'File Name' cave.xyz
open_external
answer ERROR 'No program is associated with this type of fileXYZ' Return
grep -q '^XYZ='$'\r''\?$' "$ini" || fail "the empty key XYZ was not written back"
row "$work/topo.json" 'File Name' cave.dat
open_external
[ "$(handed "$work/viewed.txt")" = "$links/cave.dat" ] || fail "the survey viewer of DAT was not given cave.dat"
echo "survey viewers: 4071 without a dot, 4073 with the empty key written back, DAT's viewer started"

# ---- the document page
step="documents"
page 'Docs links' "$work/docs.json"
row "$work/docs.json" Link 'www.example.org/a b?q=1'
open_external
[ "$(handed "$work/opened.txt")" = 'http://www.example.org/a%20b?q=1' ] || fail "the address was not handed encoded"
for address in 'file:///etc/passwd' 'javascript:alert(1)'; do
  row "$work/docs.json" Link "$address"
  open_external
  answer ERROR Error Return
  nothing_handed
done
row "$work/docs.json" Link '..\LINKS\gone.pdf'
open_external
answer ERROR 'File not found' Return
nothing_handed
row "$work/docs.json" Link '..\LINKS\run me.desktop'
open_external
answer Attention '"run me.desktop" can start a program. Open it anyway?' n
nothing_handed
! [ -e "$home/ran" ] || fail "the launcher ran"
shot documents
echo "documents: the encoded address as one argument, Error for file: and javascript:, 4061, the launcher's question"

step="close"
xclose_detail=$(window_of "$detail")
"$xclose" "$xclose_detail" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "links check passed"
