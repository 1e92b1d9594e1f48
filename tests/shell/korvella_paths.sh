#!/usr/bin/env bash
# The link path conversion of the real program, seen from outside: the program runs on an X server
# of its own with the accessibility bus, over a cave whose links lie under d:\Photos\Old\. The
# window is opened from the navigation bar, the replacement typed and started; its question shows
# the counts and is declined (the tables stay byte for byte), then accepted: the folders change, the
# web link keeps its folder and address, and the backup generation the closing box names holds the
# link tables as they were. Tables are read by python3-dbfread.
# Usage: korvella_paths.sh PROGRAM XCLOSE   (KV_PATHS_SHOTS=FOLDER keeps screenshots)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
if [ -z "${KV_PATHS_BUS:-}" ]; then
  exec env KV_PATHS_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_PATHS_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
window='Conversion of links (images/docs/survey)'
window_re='Conversion of links \(images/docs/survey\)'  # as xdotool matches titles
step="set-up" acts=""
fail() {
  echo "paths check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$window" >"$work/failed.txt" 2>&1 && keep failed.txt
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed "s/^/  out.log: /" >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
live() { "$py" "$here/links_outside.py" live "$tables" "$@"; }
# tables_now: every link table's folder column, and the bytes of their files.
tables_now() {
  live CAVEIMAG.DBF IMPATH
  live CAVETOPO.DBF TPPATH
  live CAVEDOCS.DBF DCPATH
  live CAVEDOCS.DBF DCWEBURL
}
seq_nr() { sed -n 's/^FileBackUpSeqNr=\([0-9]*\)\r\?$/\1/p' "$ini"; }
file_of() { find "$1" -maxdepth 1 -iname "$2" | head -n 1; }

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
"$py" "$here/make_path_caves.py" "$tables" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"

step="opening"
start_answered "$title"
mkdir -p "$work/before"
for t in CAVEIMAG CAVETOPO CAVEDOCS; do
  for ext in DBF CDX; do cp "$(file_of "$tables" "$t.$ext")" "$work/before/$t.$ext"; done
done
before=$(tables_now)
seq_before=$(seq_nr)
act "" "push button" "Convert links"
window_of "$window_re" >/dev/null
spi window "$window" || fail "the screen reader has no conversion window"
step="typing"
click_on "$window" "radio button" "Change the access path of all links (entire or partial): Useful, if you have changed the location of your files."
spi focused text || fail "mode 2 did not put the focus in an edit"
xdotool type --delay 20 'd:\photos\old\'
click_on "$window" "text" "Replace with: ( E.g. E:\)"
xdotool type --delay 20 '/media/usb/Photos/'
[ "$(spi text "$window" text 'String to replace: ( E.g. C:\ )')" = 'd:\photos\old\' ] || fail "the string to replace reads $(spi text "$window" text 'String to replace: ( E.g. C:\ )')"
shot paths

step="declined"
click_on "$window" "push button" "Start"
answer 'Convert links?' 'CaveImag.DBF: 3 of 3 link folders change' n
for line in 'CaveDocs.DBF: 1 of 1 link folders change' 'CaveTopo.DBF: 1 of 1 link folders change' \
  'd:\Photos\Old\Vercors\  →  \media\usb\Photos\VERCORS\' 'D:\PHOTOS\OLD\  →  \media\usb\Photos\' \
  'c:\Elsewhere\  →  C:\ELSEWHERE\' 'A security copy of your files is recommended.'; do
  grep -qF -- "$line" "$work/box.txt" || fail "the question does not say \"$line\": $(tr '\n' '|' <"$work/box.txt")"
done
sleep 1
for t in CAVEIMAG CAVETOPO CAVEDOCS; do
  for ext in DBF CDX; do cmp -s "$(file_of "$tables" "$t.$ext")" "$work/before/$t.$ext" || fail "$t.$ext changed after No"; done
done
[ "$(seq_nr)" = "$seq_before" ] || fail "a backup generation was made after No"
echo "declined: the counts, the examples and the question; no table and no generation changed"

step="done"
click_on "$window" "push button" "Start"
answer 'Convert links?' 'CaveImag.DBF: 3 of 3 link folders change' y
answer 'Convert links?' 'Conversion finished' Return
nn=$(seq_nr)
[ -n "$nn" ] && [ "$nn" != "$seq_before" ] || fail "no new backup generation (FileBackUpSeqNr $seq_before, then $nn)"
grep -qF "Backup generation $nn holds the link folders as they were" "$work/box.txt" ||
  fail "the closing box does not name generation $nn: $(tr '\n' '|' <"$work/box.txt")"
grep -qF 'CaveImag.DBF: 3 of 3 link folders changed' "$work/box.txt" || fail "the closing box lacks the counts"
want=$(printf '%s\n' '\media\usb\Photos\VERCORS\' '\media\usb\Photos\' 'C:\ELSEWHERE\' '\media\usb\Photos\TOPO\' \
  'd:\Photos\Old\web\' '\media\usb\Photos\DOCS\' 'www.example.org/cave' '')
[ "$(tables_now)" = "$want" ] || fail "the tables read $(tables_now | tr '\n' '|')"
for t in CaveImag CaveTopo CaveDocs; do
  saved=$(file_of "$home/KVSave" "$nn$t.DBF")
  [ -n "$saved" ] || fail "generation $nn has no $t.DBF"
  cmp -s "$saved" "$work/before/${t^^}.DBF" || fail "generation $nn does not hold $t.DBF as it was"
done
echo "done: the folders replaced, the web link kept, generation $nn holds the link tables as they were"

step="close"
"$xclose" "$(window_of "$window_re")" || fail "could not close the conversion window"
gone "$window_re"
close_confirmed "$main" "$ini"
echo "paths check passed"
