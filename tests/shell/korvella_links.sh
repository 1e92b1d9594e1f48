#!/usr/bin/env bash
# The detail window's link pages of the real program, seen from outside: the program runs on an X
# server of its own with the accessibility bus, over a cave with image, survey-data and document
# links. The image page's captions and rows and its red row are read by the screen reader and on a
# screenshot; the image viewer, the survey viewers and the desktop's opener are stand-ins that note
# what they were given; a delete with the files sends only the one file to the check's own trash.
# Links are added, edited and deleted through the three editors and read back with dbfread; the
# thumbnails' cache files are checked (size, picture, Thumbnailsize) before and after a kill whose
# restart re-indexes and packs CAVEIMAG.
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
# fill TITLE NAME TEXT: the focus into the edit so named (its label), its text replaced by TEXT.
fill() {
  spi focus "$1" text "$2" || fail "no edit \"$2\" in $1"
  sleep 0.2
  xdotool key ctrl+a BackSpace
  xdotool type --delay 20 -- "$3"
}
# save TITLE: its Save button pressed; the editor goes.
save() {
  click "$(lo centre "$1" "push button" Save)" || fail "no Save button in $1"
  gone "$1"
}
# button NAME: the page's button so named, pressed.
button() {
  local at
  at=$(lo centre "$detail" "push button" "$1") || fail "no $1 button on show"
  click "$at"
}
# has TABLE FIELDS ROW: the live records of TABLE, their FIELDS ("|" between), hold the line ROW.
has() { lo live "$tables" "$1" ${2//|/ } | grep -xF -- "$3" >/dev/null; }
# delete_link TAB JSON CAPTION VALUE TABLE FIELD [file]: the row's link deleted through the page,
# the question about the files (a file link's) answered No; the link is then gone from TABLE.
delete_link() {
  page "$1" "$2"
  row "$2" "$3" "$4"
  button 'Delete link'
  answer 'Delete links' 'Delete the selected link? Continue?' y
  [ "${7:-}" != file ] || answer 'Delete links' 'do you also want to delete the FILES as well?' n
  for _ in $(seq 30); do has "$5" "$6" "$4" || break; sleep 0.1; done
  ! has "$5" "$6" "$4" || fail "the link $4 is still in $5"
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
# Two real pictures of their own colour and shape, for the thumbnails; a survey file to add.
convert -size 300x200 xc:'#10c020' "$links/big.jpg" && convert -size 120x240 xc:'#2040e0' "$links/keep.jpg" ||
  fail "convert could not make the pictures"
printf 'x' >"$links/added.dat"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"
"$py" - "$ini" "$work/bin/viewer" <<'PY'
import sys
path, viewer = sys.argv[1], sys.argv[2]
lines = open(path, encoding='cp1252', newline='').read().split('\r\n')
i = next(n for n, l in enumerate(lines) if l.strip().lower() == '[default]')
lines.insert(i + 1, 'ExternalViewer=' + viewer)
# A size the page does not offer: 100 is meant.
lines = [l for l in lines if not l.lower().startswith('thumbnailsize=')]
lines.insert(i + 1, 'Thumbnailsize=250')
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
! lo live "$tables" CAVEIMAG.DBF IMNAME | grep -xF '*.jpg' >/dev/null || fail "the link *.jpg is still in CAVEIMAG"
[ "$(lo live "$tables" CAVEIMAG.DBF IMNAME | wc -l)" = 3 ] || fail "CAVEIMAG holds $(lo live "$tables" CAVEIMAG.DBF IMNAME | tr '\n' '|')"
echo "delete: the literal *.jpg alone in the trash, keep.jpg and the other links kept"

# ---- the image editor: a link added, edited and deleted through NEWIMAGERECORDWIN
step="image editor"
editor='Image viewer'
button 'Add link'
window_of "$editor" >/dev/null
fill "$editor" 'Path:' '..\LINKS\'
fill "$editor" 'File:' keep.jpg
fill "$editor" 'Description:' 'added image'
shot image-editor
save "$editor"
has CAVEIMAG.DBF 'IMINTKEY|IMPATH|IMNAME|IMDESCR' '5|..\LINKS\|keep.jpg|added image' ||
  fail "the added image link reads $(lo live "$tables" CAVEIMAG.DBF IMINTKEY IMPATH IMNAME IMDESCR | tr '\n' '#')"
page 'Image links' "$work/images.json"
row "$work/images.json" 'File Name' keep.jpg
button 'Preview/edit link'
window_of "$editor" >/dev/null
fill "$editor" 'Description:' 'edited image'
save "$editor"
has CAVEIMAG.DBF 'IMNAME|IMDESCR' 'keep.jpg|edited image' || fail "the edit of keep.jpg was not written"
echo "image editor: keep.jpg added and its description edited, read back by dbfread"

# ---- thumbnails: the size setting, the cache files and their sizes
step="thumbnails"
cache=$home/Temp/Thumbnails
click_on "$detail" "check box" 'Show Images as thumbnails (= slow!)'
for _ in $(seq 50); do [ -f "$cache/CDP1005.JPG" ] && [ -f "$cache/CDP1002.JPG" ] && break; sleep 0.1; done
thumbs=$(lo thumbs "$cache" "$tables") || fail "a thumbnail is wrong: $thumbs"
[ "$(cut -d' ' -f1-3 <<<"$thumbs" | tr '\n' '|')" = 'CDP1002.JPG 100x67 g|CDP1005.JPG 50x100 b|' ] ||
  fail "the cache holds $(tr '\n' '|' <<<"$thumbs")"
grep -q '^Thumbnailsize=250'$'\r''\?$' "$ini" || fail "Thumbnailsize=250 was not kept as it was"
click_on "$detail" "radio button" '200x200 pixels'
for _ in $(seq 50); do [ -f "$cache/CDP2005.JPG" ] && [ -f "$cache/CDP2002.JPG" ] && break; sleep 0.1; done
grep -q '^Thumbnailsize=200'$'\r''\?$' "$ini" || fail "Thumbnailsize=200 was not written"
thumbs=$(lo thumbs "$cache" "$tables") || fail "a thumbnail is wrong: $thumbs"
grep -qx 'CDP2002.JPG 200x133 g .* ok' <<<"$thumbs" && grep -qx 'CDP2005.JPG 100x200 b .* ok' <<<"$thumbs" ||
  fail "the cache holds $(tr '\n' '|' <<<"$thumbs")"
shot thumbnails
echo "thumbnails: 100 for Thumbnailsize=250 (CDP1002 100x67, CDP1005 50x100), Thumbnailsize=200 (200x133, 100x200)"

# The link of Big.JPG deleted without its file: the records after it move up at the next pack.
step="image delete"
delete_link 'Image links' "$work/images.json" 'File Name' Big.JPG CAVEIMAG.DBF IMNAME file
[ -f "$links/big.jpg" ] || fail "big.jpg went with its link"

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

# ---- the survey-data editor: the file dialog first, then TOPORECORDWIN
step="survey editor"
editor='Edit a survey datafile link'
button 'Add link'
chooser=$(window_of Open "$pid")
press "$chooser" ctrl+a
xdotool type --delay 20 -- "$links/added.dat"
xdotool key Return
gone Open
window_of "$editor" >/dev/null
fill "$editor" 'Description:' 'added survey'
shot survey-editor
save "$editor"
has CAVETOPO.DBF 'TPINTKEY|TPNAME|TPDESCR' '5|added.dat|added survey' ||
  fail "the added survey link reads $(lo live "$tables" CAVETOPO.DBF TPINTKEY TPPATH TPNAME TPDESCR | tr '\n' '#')"
topo_path=$(lo live "$tables" CAVETOPO.DBF TPNAME TPPATH | sed -n 's/^added\.dat|//p')
page 'Survey data links' "$work/topo.json"
row "$work/topo.json" 'File Name' added.dat
button 'Edit link'
window_of "$editor" >/dev/null
fill "$editor" 'Description:' 'edited survey'
save "$editor"
has CAVETOPO.DBF 'TPNAME|TPDESCR' 'added.dat|edited survey' || fail "the edit of added.dat was not written"
delete_link 'Survey data links' "$work/topo.json" 'File Name' added.dat CAVETOPO.DBF TPNAME file
[ -f "$links/added.dat" ] || fail "added.dat went with its link"
echo "survey editor: added.dat chosen in the file dialog (stored in $topo_path), edited, deleted without its file"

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

# ---- the document editor: a web link added, edited and deleted through DOCSRECORDWIN
step="document editor"
editor='Detail of document link'
button 'Add link'
window_of "$editor" >/dev/null
click_on "$editor" "radio button" 'Link to the Internet (URL)'
fill "$editor" 'URL:' 'www.example.com/added'
fill "$editor" 'Description:' 'added address'
shot document-editor
save "$editor"
has CAVEDOCS.DBF 'DCINTKEY|DCWEBLINK|DCWEBURL|DCDESCR' '5|True|www.example.com/added|added address' ||
  fail "the added web link reads $(lo live "$tables" CAVEDOCS.DBF DCINTKEY DCWEBLINK DCWEBURL DCDESCR | tr '\n' '#')"
page 'Docs links' "$work/docs.json"
row "$work/docs.json" Link 'www.example.com/added'
button 'Edit link'
window_of "$editor" >/dev/null
fill "$editor" 'Description:' 'edited address'
save "$editor"
has CAVEDOCS.DBF 'DCWEBURL|DCDESCR' 'www.example.com/added|edited address' || fail "the edit of the web link was not written"
delete_link 'Docs links' "$work/docs.json" Link 'www.example.com/added' CAVEDOCS.DBF DCWEBURL
echo "document editor: a web link added, edited and deleted after the one question"

# ---- a kill, and the restart's re-index packing CAVEIMAG: every cache file shows its own record
step="kill and re-index"
cp "$cache/CDP2002.JPG" "$work/big-thumbnail.jpg"
kill -9 "$pid"
set +e; wait "$pid" 2>/dev/null; set -e
pid=""
start_answered "$title"
! ls "$cache"/*.JPG >/dev/null 2>&1 || fail "the re-index left $(ls "$cache" | tr '\n' '|')"
# The records moved up: keep.jpg is record 3 now. A second program would leave Big's old picture
# under that number: it is not shown for keep.jpg.
[ "$(lo live "$tables" CAVEIMAG.DBF IMNAME | tr '\n' '|')" = "$odd|gone.jpg|keep.jpg|" ] ||
  fail "CAVEIMAG after the pack holds $(lo live "$tables" CAVEIMAG.DBF IMNAME | tr '\n' '|')"
mkdir -p "$cache"
cp "$work/big-thumbnail.jpg" "$cache/CDP2003.JPG"
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
spi grid "$work/grid.json" || fail "no cave table window"
double_click "$(cell_of "$work/grid.json" B-10)"
window_of "$detail" >/dev/null
page 'Image links' "$work/images.json"
click_on "$detail" "check box" 'Show Images as thumbnails (= slow!)'
for _ in $(seq 50); do thumbs=$(lo thumbs "$cache" "$tables") && break; sleep 0.1; done
[ "$(cut -d' ' -f1-3 <<<"$thumbs" | tr '\n' '|')" = 'CDP2003.JPG 100x200 b|' ] && ! grep -q WRONG <<<"$thumbs" ||
  fail "after the pack the cache holds $(tr '\n' '|' <<<"$thumbs")"
shot thumbnails-after-pack
echo "kill and re-index: the cache emptied, CDP2003 made anew from keep.jpg over Big's old picture"

step="close"
xclose_detail=$(window_of "$detail")
"$xclose" "$xclose_detail" || fail "could not close the detail window"
gone "$detail"
close_confirmed "$main" "$ini"
echo "links check passed"
