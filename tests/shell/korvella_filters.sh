#!/usr/bin/env bash
# The filters, favourites, super search and cave commands of the real program, seen from outside:
# the program runs on an X server of its own with the accessibility bus, its cave table holds
# caves made for the check and its program folder a prepared Filter.INI. Driven by keys and the
# mouse, read through AT-SPI; every expected set of caves is computed from the tables by
# python3-dbfread, and Filter.INI, CAPRINT.DBF, the link files and the trash are read outside.
# Usage: korvella_filters.sh PROGRAM XCLOSE
#        (KV_FILTERS_SHOTS=FOLDER keeps screenshots and what the screen reader read)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
# A session bus of its own: the accessibility bus is started through it.
if [ -z "${KV_FILTERS_BUS:-}" ]; then
  exec env KV_FILTERS_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
program=$1 xclose=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
. "$here/outside_common.sh"
shots=${KV_FILTERS_SHOTS:-}
. "$here/atspi_common.sh"
home=$KORVELLA_HOME ini=$KORVELLA_HOME/Korvella.INI tables=$KORVELLA_HOME/DBFFiles
files="$work/linked"
# The trash the program moves files into: one of the check's own.
export HOME="$work/user" XDG_DATA_HOME="$work/user/.local/share"
trash="$XDG_DATA_HOME/Trash/files"
mkdir -p "$HOME" "$files"
table='Cave Table'
step="set-up" acts=""
fail() {
  echo "filters check FAILED ($step): $*" >&2
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    import -window root "$work/failed.png" 2>/dev/null && keep failed.png
    spi dump "$table" >"$work/failed.txt" 2>&1 && keep failed.txt
    local w
    for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      echo "  window on screen: $(xdotool getwindowname "$w" 2>/dev/null || true)" >&2
    done
  fi
  [ -f "$work/out.log" ] && grep -v 'QAccessibleTable::cellAt' "$work/out.log" | sed 's/^/  program: /' >&2
  for a in $acts; do kill "$a" 2>/dev/null || true; done
  exit 1
}
outside() { "$py" "$here/filters_outside.py" "$@"; }
# grid NAME: the grid as a screen reader has it now, kept as NAME.json.
grid() { spi grid "$work/$1.json" || fail "no cave table window with a grid"; keep "$1.json"; }
# shown NAME: the numbers in the grid, sorted, and the count in its title line.
shown() {
  "$py" - "$work/$1.json" <<'PY'
import json, re, sys
g = json.load(open(sys.argv[1], encoding='utf-8'))
captions = [c['name'].strip() for c in g['captions']]
# An empty grid may give its captions no names.
numbers = sorted(r[captions.index('Number')]['name'].strip() for r in g['rows']) if g['rows'] else []
counts = [m.group(1) for t in g['titles'] for m in [re.fullmatch(r'Cave Table - Number of caves:   (\d+)', t)] if m]
print(json.dumps(numbers), counts[0] if counts else 'none')
PY
}
# shows NAME WANT: waits until the grid holds exactly the caves WANT (sorted JSON list of numbers)
# and its title counts them.
shows() {
  local got="" want
  want="$2 $("$py" -c 'import json,sys; print(len(json.loads(sys.argv[1])))' "$2")"
  for _ in $(seq 50); do
    grid "$1"
    got=$(shown "$1") || fail "the grid could not be read"
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "the grid and its title show $got, not $want"
}
# ini_text: Filter.INI as sections of "key=value" lines (JSON), for the checks below.
filter_ini() {
  "$py" - "$home/Filter.INI" <<'PY'
import json, sys
raw = open(sys.argv[1], 'rb').read()
text = raw.decode('cp1252')
sections, current = [], None
for line in text.split('\r\n'):
    if line.startswith('['):
        current = [line.strip()[1:-1], []]
        sections.append(current)
    elif line and current is not None:
        current[1].append(line)
print(json.dumps(sections))
PY
}

start_xvfb
dbus-update-activation-environment DISPLAY XAUTHORITY XDG_RUNTIME_DIR HOME XDG_DATA_HOME
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

# ---- the tables: made by the program at a first run, then refilled with the check's caves and
# re-indexed (the full-text index too) at its next start.
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$ini"
title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
step="first run"
start_answered "$title"
close_confirmed "$main" "$ini"
"$py" "$here/make_filter_caves.py" "$tables" "$files" || fail "the fixture writer failed"
sed -i 's/^ReindexAtStart=0/ReindexAtStart=1/' "$ini"
grep -q '^ReindexAtStart=1' "$ini" || printf 'ReindexAtStart=1\r\n' >>"$ini"
# Favourites as a user left them: one name with a basic part only (never listed), one with an
# additional part only, one the engine refuses.
printf '%s\r\n' '[BasicFilters]' "OnlyBasic=CaCyCode='FR'" "Belgian=CaCyCode='BE'" "Broken=CaCyCode='BE'" \
  '[ExtraFilters]' 'Belgian=CAZCOORD>=300' 'Deep=CAZCOORD>=500' 'Broken=CAZCOORD>=(1' >"$home/Filter.INI"

# The mail composer: a fake first on PATH that keeps its arguments, one a line.
mkdir -p "$work/bin"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s/mail.args"\n' "$work" >"$work/bin/xdg-email"
chmod +x "$work/bin/xdg-email"
export PATH="$work/bin:$PATH"

step="opening"
start_answered "$title"
case "$boxes" in *"[Re-index of files]"*) ;; *) fail "no re-index at start: $boxes" ;; esac
"$py" "$here/cavetable_atspi.py" press "push button" "Table of caves" || fail "the navigation item could not be pressed"
everything=$(outside where "$tables" 'True')
shows open "$everything"
echo "opened: $everything"

# ---- favourites
step="favourites"
fav_tip='Use a saved filter (favourite filter):'
listed=$(spi items "$table" "$fav_tip" | tr '\n' '|') || fail "no favourites box"
[ "$listed" = '...|Belgian|Broken|Deep|' ] || fail "the favourites box lists $listed"
spi choose "$table" "$fav_tip" Belgian || fail "Belgian could not be chosen"
shows belgian "$(outside where "$tables" "r['CACYCODE'] == 'BE' and r['CAZCOORD'] >= 300")"
spi showing "$table" "push button" 'Remove the whole filtercondition' || fail "PBCHECK1 hidden under a filter"
spi choose "$table" "$fav_tip" Deep || fail "Deep could not be chosen"
shows deep "$(outside where "$tables" "r['CAZCOORD'] >= 500")"
spi choose "$table" "$fav_tip" Broken answered || fail "Broken could not be chosen"
answer ERROR 'CAZCOORD>=(1' Return
grep -qF "CaCyCode='BE'" "$work/box.txt" || fail "the error box does not show the expression: $(cat "$work/box.txt")"
shows broken "$everything"
[ "$(spi current "$table" "$fav_tip")" = '...' ] || fail "the favourites box shows $(spi current "$table" "$fav_tip") after a refused favourite"
! spi showing "$table" "push button" 'Remove the whole filtercondition' || fail "PBCHECK1 shown with no filter in force"
echo "favourites: OnlyBasic not listed; Belgian and Deep as counted outside; Broken refused with its expression"

# ---- the filter window
step="filter window"
filters='Apply filterconditions'
click_on "$table" "push button" Filter
fw=$(window_of "$filters")
modal "$fw" || fail "the filter window is not modal"
spi choose "$filters" 'Filter on Country' 'BE' || fail "no country BE"
spi choose "$filters" 'Select the current exploration status' 'Finished' || fail "no status Finished"
basic=$(spi text "$filters" text 'Basic filter') || fail "no basic filter edit"
[ "$basic" = "CaCyCode='BE' .AND. CaStatus='X'" ] || fail "the basic filter reads $basic"
spi choose "$filters" '@ALFA: Name of cave' 'ALFA: Name of cave' || fail "no compare field Name"
spi focus "$filters" text '~Enter comparaison text' || fail "no comparison text edit"
xdotool type --delay 30 'gro'
click_on "$filters" "push button" 'Add cond.'
extra=$(spi text "$filters" text 'Additional filter') || fail "no additional filter edit"
[ "$extra" = "Upper(CANAME)='GRO'" ] || fail "the additional filter reads $extra"
shot filterwin
click_on "$filters" "push button" Apply
gro=$(outside where "$tables" "r['CACYCODE'] == 'BE' and r['CASTATUS'] == 'X' and r['CANAME'].upper().startswith('GRO')")
shows gro "$gro"
spi window "$filters" || fail "the filter window closed on Apply"
echo "filter window: $basic .AND. $extra gives $gro"

step="favourites window"
saver='Maintain your Favourite filters'
click_on "$filters" "push button" Favourites
sw=$(window_of "$saver")
modal "$sw" || fail "the favourites window is not modal"
spi focus "$saver" text 'Enter a new name to save this filter' || fail "no name edit"
xdotool type --delay 30 'BelgianGro'
click_on "$saver" "push button" 'Save New'
answer 'Save Filter' 'Do you want to add this favourite filter?' y
gone "$saver"
[ "$(spi current "$filters" '@...')" = BelgianGro ] || fail "the filter window's favourites box shows $(spi current "$filters" '@...') after the save"
want="[[\"BasicFilters\", [\"OnlyBasic=CaCyCode='FR'\", \"Belgian=CaCyCode='BE'\", \"Broken=CaCyCode='BE'\", \"Deep=\", \"BelgianGro=CaCyCode='BE' .AND. CaStatus='X'\"]], [\"ExtraFilters\", [\"Belgian=CAZCOORD>=300\", \"Deep=CAZCOORD>=500\", \"Broken=CAZCOORD>=(1\", \"BelgianGro=Upper(CANAME)='GRO'\"]]]"
got=$(filter_ini)
[ "$got" = "$want" ] || fail "Filter.INI holds $got"
echo "favourites window: BelgianGro saved in both sections (and Deep's missing basic entry written back empty)"

step="hostile text"
click_on "$filters" "push button" '~Remove the last condition'
spi focus "$filters" text '~Enter comparaison text' || fail "no comparison text edit"
xdotool key ctrl+a
xdotool type --delay 30 "X' .OR. 'A'='A"
click_on "$filters" "push button" 'Add cond.'
extra=$(spi text "$filters" text 'Additional filter') || fail "no additional filter edit"
[ "$extra" = "Upper(CANAME)=\"X' .OR. 'A'='A\"" ] || fail "the hostile text became $extra"
click_on "$filters" "push button" Apply
shows hostile '[]'
click_on "$filters" "push button" "~Remove the whole filtercondition"
gone "$filters"
shows cleared "$everything"
echo "hostile text: $extra selects nothing; Remove shows every cave again"

# ---- super search
step="super search"
search='Super search'
click_on "$table" "push button" Search
window_of "$search" >/dev/null
spi focused text >/dev/null || fail "the search edit does not have the focus"
xdotool type --delay 30 'sala'
xdotool key Return
gone "$search"
sala=$(outside search "$tables" SALA)
shows sala "$sala"
shot sala
spi showing "$table" "push button" 'Remove the Supersearch filter' || fail "PBCHECK2 hidden during the search"
click_on "$table" "push button" Search
window_of "$search" >/dev/null
spi focused text >/dev/null || fail "the search edit does not have the focus"
xdotool key ctrl+a
xdotool type --delay 30 'QWXZ'
xdotool key Return
answer "$search" 'Sorry, nothing found. Try again with another word, or try with less characters...' Return
click_on "$search" "push button" Remove
gone "$search"
shows unsearched "$everything"
echo "super search: SALA gives $sala; QWXZ gives 4197"

# ---- print every cave
step="print"
spi focus "$table" table "" 2>/dev/null || click "$("$py" -c 'import json,sys; g=json.load(open(sys.argv[1])); e=g["rows"][0][6]["extents"]; print(e[0]+e[2]//2, e[1]+e[3]//2)' "$work/unsearched.json")"
press "$main" ctrl+a
sleep 0.3
act "$table" "menu item" 'Print selected caves'
count=$("$py" -c 'import json,sys; print(len(json.loads(sys.argv[1])))' "$everything")
printwin=$(window_of 'Print a list of caves')
spi texts 'Print a list of caves' | grep -x "$count" >/dev/null || fail "the print window does not count $count caves"
print_table=$(find "$tables" -maxdepth 1 -iname CAPRINT.DBF | head -n 1)
[ -n "$print_table" ] || fail "no CAPRINT.DBF in $tables"
[ "$(outside printkeys "$print_table")" = "$(outside keys "$tables")" ] ||
  fail "CAPRINT.DBF holds $(outside printkeys "$print_table"), not every key $(outside keys "$tables")"
# pdf_of LAYOUT FILE: the layout chosen by its radio button, into FILE through the window's own
# dialogs, up to the success box.
pdf_of() {
  act "$printwin" "radio button" "$1"
  act "$printwin" "radio button" 'Output to an Adobe PDF-file'
  # The file button is usable once the radio is pressed.
  sleep 1
  act "$printwin" "push button" 'Destination'
  chooser=$(window_of 'Enter or select the folder and filename of the PDF-file')
  press "$chooser" ctrl+a
  xdotool type --delay 5 "$2"
  press "$chooser" Return
  gone 'Enter or select the folder and filename of the PDF-file'
  act "$printwin" "push button" 'Print '
  answer 'Print TO PDF' "The PDF file has been created: $2" Return
}
# no_box WHAT: a second later nothing but the print window stands over the cave table.
no_box() {
  sleep 1
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    modal "$w" && [ "$w" != "$printwin" ] && fail "$1 left the box \"$(xdotool getwindowname "$w")\""
  done
  return 0
}
# The detail pages into a PDF, then each other layout.
step="print to PDF"
pdf="$work/every cave.pdf"
pdf_of 'Print a detail page per cave ' "$pdf"
pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge "$count" ] || fail "the PDF has ${pages:-no} pages for $count caves"
echo "print: every key in CAPRINT.DBF, $count in the print window, a PDF of $pages pages"
step="other layouts to PDF"
pdf_of 'Compacted detail page (2 caves/page)' "$work/compact.pdf"
pdf_of 'Print a listing of caves' "$work/listing.pdf"
pdf_of 'List cave metrics info' "$work/metrics.pdf"
for f in compact listing metrics; do
  pdftoppm -png -r 40 -f 1 -l 1 -singlefile "$work/$f.pdf" "$work/$f-page" && keep "$f-page.png"
done
[ "$(pdfinfo "$work/compact.pdf" | sed -n 's/^Pages: *//p')" = $(((count + 1) / 2)) ] ||
  fail "the compact PDF has not $(((count + 1) / 2)) pages for $count caves"
for f in listing metrics; do
  pdfinfo "$work/$f.pdf" | "$py" -c 'import re,sys; w,h=map(float,re.search(r"Page size:\s+([\d.]+) x ([\d.]+)",sys.stdin.read()).groups()); sys.exit(w<=h)' ||
    fail "the $f PDF is not landscape"
  for n in $(outside where "$tables" 'True' | "$py" -c 'import json,sys; print(" ".join(json.load(sys.stdin)))'); do
    pdftotext -layout "$work/$f.pdf" - | grep -w -- "$n" >/dev/null || fail "the $f PDF misses cave $n"
  done
done
echo "other layouts: a compact PDF of $(((count + 1) / 2)) pages, listing and metrics landscape with every number"
# Preview: a window of its own titled as the report; closed, no box.
step="preview"
spi focus 'Print a list of caves' text 'Optional title:' || fail "no title edit"
xdotool key ctrl+a
xdotool type --delay 5 'Outside preview'
act "$printwin" "radio button" 'Preview'
act "$printwin" "push button" 'Print '
preview=$(window_of 'Outside preview')
sleep 1
shot preview
press "$preview" Escape
gone 'Outside preview'
no_box "the preview"
echo "preview: a preview window, closed without a box"
# Printer: the print dialog (no printer here), cancelled without a box.
step="printer"
act "$printwin" "radio button" 'Printer   '
act "$printwin" "push button" 'Print '
dialog=$(window_of 'Print')
sleep 1
shot printer
press "$dialog" Escape
gone 'Print'
no_box "the cancelled print dialog"
echo "printer: the print dialog, cancelled without a box"
press "$printwin" Escape
gone 'Print a list of caves'
# A layout the user damaged, in the program folder: 4075 with its path.
step="damaged layout"
printf 'KORVELLA REPORT 1\n[page]\nkind = poster\n' >"$home/CaveLst.RRW"
act "$table" "menu item" 'Print selected caves'
printwin=$(window_of 'Print a list of caves')
act "$printwin" "radio button" 'Print a listing of caves'
sleep 1
act "$printwin" "push button" 'Print '
answer ERROR "Korvella couldn't open this report:  $home/CaveLst.RRW" Return
press "$printwin" Escape
gone 'Print a list of caves'
rm -f "$home/CaveLst.RRW"
echo "damaged layout: 4075 with its path"

# ---- delete
# select_row NUMBER: a click on the cave's Name cell makes it the only selected row.
select_row() {
  grid "select$1"
  click "$(cell_of "$work/select$1.json" "$1")"
  sleep 0.3
}
step="delete without files"
select_row 20
act "$table" "menu item" 'Delete selected caves'
answer 'Delete caves' 'Delete the selected caves? Continue?' y
answer 'Delete caves' 'do you also want to delete the FILES themselves?' n
shows deleted20 "$(outside where "$tables" "r['CANUMBER'].strip() != '20'")"
[ "$(outside where "$tables" 'True')" = "$(outside where "$tables" "r['CANUMBER'].strip() not in ('20',)")" ] ||
  fail "the tables still hold cave 20"
[ -f "$files/plain.jpg" ] || fail "the file of the cave deleted without files is gone"
! [ -e "$trash/plain.jpg" ] || fail "the file of the cave deleted without files is in the trash"
outside links "$tables" | grep ' plain.jpg$' >/dev/null && fail "the link of the deleted cave is left"
echo "delete without files: cave 20 and its link gone, its file kept"

step="delete with files"
select_row 21
act "$table" "menu item" 'Delete selected caves'
answer 'Delete caves' 'Delete the selected caves? Continue?' y
answer 'Delete caves' 'do you also want to delete the FILES themselves?' y
answer 'Delete caves' 'Are you really sure that you want to delete the FILES as well?' y
shows deleted21 "$(outside where "$tables" "r['CANUMBER'].strip() not in ('20', '21')")"
links=$(outside links "$tables")
[ -z "$links" ] || fail "links left: $links"
! [ -e "$files/withfiles.jpg" ] || fail "the picture of the cave deleted with files is still in its folder"
[ -f "$trash/withfiles.jpg" ] || fail "the picture of the cave deleted with files is not in the trash $trash: $(ls -A "$trash" 2>&1)"
[ -f "$files/weblinked.pdf" ] || fail "the file of a web link was touched"
[ -d "$files/survey_folder" ] || fail "the linked folder is gone"
[ "$(ls -A "$trash")" = withfiles.jpg ] || fail "the trash holds $(ls -A "$trash")"
echo "delete with files: cave 21 and its links gone, its picture in the trash, the web link's file and the folder kept"

step="mail"
select_row 05
act "$table" "menu item" 'Email the selected cave'
mailwin=$(window_of 'Send a detail cave report per Email')
act "$mailwin" "radio button" 'Plain text'
sleep 1
act "$mailwin" "push button" 'Email'
answer Email 'The message has been handed to your mail program.' Return
[ -f "$work/mail.args" ] || fail "xdg-email was not called"
sed -n 3p "$work/mail.args" | grep '^Korvella-Cave detail: 05 ' >/dev/null || fail "the subject is $(sed -n 3p "$work/mail.args")"
grep -qx -- '--body' "$work/mail.args" || fail "no body: $(cat "$work/mail.args")"
press "$mailwin" Escape
gone 'Send a detail cave report per Email'
echo "mail: cave 05 handed to xdg-email as $(sed -n 3p "$work/mail.args")"

step="close"
close_confirmed "$main" "$ini"
# A screen-reader call the program never answered is of no more use.
for a in $acts; do kill "$a" 2>/dev/null || true; done
echo "filters check passed"
