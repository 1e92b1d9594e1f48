#!/usr/bin/env bash
# Starts the real program on an older installation: the tables of an older version, some damaged,
# lie in the program folder and no one-time switch is set. Every box of the start-up is answered
# by key as a user would; then checks the order of the boxes, that the tables moved into DBFFiles,
# that a backup generation was made before the upgrade, that the cave table has the current
# structure with every live cave, that the damaged tables were repaired and that the switches are
# done; finally closes through the close box and checks the exit status.
# Usage: korvella_old_install.sh PROGRAM XCLOSE FIXTURE_WRITER
#        (KV_OLDINSTALL_SHOTS=FOLDER: a picture of every box answered)
# Every wait is bounded; only the processes started here are killed.
set -euo pipefail
program=$1 xclose=$2 writer=$3
py=/usr/bin/python3
. "$(dirname "$0")/outside_common.sh"
home=$KORVELLA_HOME
boxes=""
fail() {
  echo "old-installation check FAILED: $*" >&2
  echo "  boxes so far: $boxes" >&2
  [ -f "$work/out.log" ] && sed 's/^/  program: /' "$work/out.log" >&2
  exit 1
}

# The older installation: tables in the program folder, a settings file without any switch.
"$py" "$writer" "$home" "$work/expect.json" || fail "the fixture writer failed"
printf '[Default]\r\nLanguage=E\r\nShowSplashscreen=0\r\n' >"$home/Korvella.INI"

start_xvfb

QT_QPA_PLATFORM=xcb "$program" >"$work/out.log" 2>&1 &
pid=$!


title='^KORVELLA  Version: v3\.0\.0 - 9/2/2015$'
main="" quiet=0 n=0 seen=" " settled=0 last="" lingering=0
for _ in $(seq 1500); do
  kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
  main=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
  box="" busy=0
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    [ "$w" = "$main" ] && continue
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    [ -z "$name" ] && continue
    if modal "$w"; then
      # A box already answered may still be on its way out.
      case "$seen" in
        *" $w "*)
          busy=1
          if [ "$w" = "$last" ]; then
            lingering=$((lingering + 1))
            [ "$lingering" -ge 100 ] && fail "the box [$name] did not close after its answer"
          fi
          continue ;;
      esac
      box=$w
      break
    fi
    busy=1
  done
  if [ -n "$box" ]; then
    name=$(xdotool getwindowname "$box")
    n=$((n + 1))
    boxes="$boxes[$name]"
    if [ -n "${KV_OLDINSTALL_SHOTS:-}" ]; then
      mkdir -p "$KV_OLDINSTALL_SHOTS"
      sleep 0.2
      import -window "$box" "$KV_OLDINSTALL_SHOTS/$(printf %02d "$n").png" 2>/dev/null || true
    fi
    seen="$seen$box " last=$box lingering=0
    # The link conversion asks with No as its default; the box itself recommends it, so the user
    # answers Yes by its mnemonic.
    if [ "$name" = "Convert links?" ] && [ "$(grep -o '\[Convert links?\]' <<<"$boxes" | wc -l)" -eq 1 ]; then
      press "$box" alt+y
    else
      press "$box" Return
    fi
    quiet=0
    sleep 0.3
    continue
  fi
  if [ -n "$main" ] && [ "$busy" -eq 0 ]; then
    quiet=$((quiet + 1))
    if [ "$quiet" -ge 20 ]; then settled=1; break; fi
  else
    quiet=0
  fi
  sleep 0.1
done
[ -n "$main" ] || fail "no main window titled KORVELLA  Version: ..."
[ "$settled" -eq 1 ] || fail "the start-up never left the main window alone"
echo "start-up boxes answered: $boxes"

# The order the start-up gives an older installation: the move, then the backup (no box), the
# integrity test (two repaired tables: the survey-data and the image links), the structure upgrade
# (the cave and the document-link tables, then the closing box), the re-index the damage asked
# for, the link conversion (question, closing box), the upper-case and the description
# conversions (warning, closing box each), and the re-index at start (info, all sound, done).
# The damage re-index follows the upgrade: the old cave table lacks fields its tags name, so it
# could be re-indexed only in the current structure.
want="[Info][File integrity check][File integrity check][Updating files][Updating files][Updating files]"
want="$want[Re-index of files][Convert links?][Convert links?]"
want="$want[File Conversion will be running.][File Conversion will be running.]"
want="$want[File Conversion will be running.][File Conversion will be running.]"
want="$want[Re-indexation][File integrity check][Re-index of files]"
[ "$boxes" = "$want" ] || fail "the boxes came as $boxes, not as $want"

ini="$home/Korvella.INI"
for key in RunConvertDBF RunConvertLinks RunCorrectUppercases RunConvertLanguageInParmFiles; do
  grep -q "^$key=0"$'\r'"\?$" "$ini" || fail "$key is not 0 after its run: $(grep "^$key=" "$ini" || echo missing)"
done
grep -q '^ReindexAtStart=1'$'\r''\?$' "$ini" || fail "ReindexAtStart is not 1 while the program runs"

# The tables, read by an independent reader.
"$py" - "$home" "$work/expect.json" <<'PY' || fail "the tables are not as they should be"
import json, os, struct, sys
import dbfread

home, expect = sys.argv[1], json.load(open(sys.argv[2], encoding='utf-8'))
bad = []
tables_dir = os.path.join(home, 'DBFFiles')

def find(folder, name):
    for f in os.listdir(folder):
        if f.upper() == name.upper():
            return os.path.join(folder, f)
    return None

left = [f for f in os.listdir(home) if f.upper().rsplit('.', 1)[-1] in ('DBF', 'FPT', 'CDX', 'IA')]
if left:
    bad.append('files left in the program folder: %s' % sorted(left))
for name in ('CAVEMAIN.DBF', 'CAVEMAIN.FPT', 'CAVEMAIN.CDX', 'CAVEIMAG.DBF', 'CAVETOPO.DBF', 'CAVEDOCS.DBF',
             'COUNTRIES.DBF', 'PERSPECT.DBF', 'TYPEENTR.DBF', 'CORSYS.DBF', 'CAPRINT.DBF', 'EDITSTR.DBF'):
    if not find(tables_dir, name):
        bad.append('DBFFiles lacks %s' % name)

def sound(path):
    b = open(path, 'rb').read()
    count, hdr, rec = struct.unpack_from('<IHH', b, 4)
    return len(b) == hdr + rec * count + 1 and b[-1] == 0x1A

def read(path):
    return dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict', load=True)

# A backup generation, taken before the upgrade: its cave table has the old structure.
save = os.path.join(home, 'KVSave')
backup = find(save, '01CaveMain.DBF') if os.path.isdir(save) else None
if not backup:
    bad.append('no backup generation 01 in KVSave')
else:
    if [f.name for f in read(backup).fields] != expect['cave_fields_old']:
        bad.append('the backup cave table is not the table as it was before the upgrade')
    for name in ('01CaveImag.DBF', '01CaveTopo.DBF', '01CaveDocs.DBF', '01Countries.DBF', '01Perspect.DBF',
                 '01TypeEntr.DBF', '01Corsys.DBF', '01CaveMain.FPT'):
        if not find(save, name):
            bad.append('the backup generation lacks %s' % name)

cave = find(tables_dir, 'CAVEMAIN.DBF')
if cave:
    t = read(cave)
    fields = [f.name for f in t.fields]
    if fields != expect['cave_fields_now']:
        bad.append('cave table fields %s, not the current structure' % fields)
    names = sorted(r['CANAME'].strip() for r in t.records)
    if names != expect['caves_live']:
        bad.append('caves %s, not %s' % (names, expect['caves_live']))
    if t.deleted:
        bad.append('%d deleted records carried over' % len(t.deleted))
    for r in t.records:
        n = r['CANAME'].strip()
        if n in expect['caves_live_codes'] and [r['CACORSYS'].strip(), r['CAWORKCODE'].strip()] != expect['caves_live_codes'][n]:
            bad.append('%s: codes %s %s not upper-cased' % (n, r['CACORSYS'], r['CAWORKCODE']))
        if n in expect['caves_live_descrip'] and (r['CADESCRIP'] or '') != expect['caves_live_descrip'][n]:
            bad.append('%s: description %r lost' % (n, r['CADESCRIP']))

# The damaged link tables: sound headers, every record readable, none lost.
for name, field, key in (('CAVEIMAG.DBF', 'IMNAME', 'imag_names'), ('CAVETOPO.DBF', 'TPNAME', 'topo_names'),
                         ('CAVEDOCS.DBF', 'DCNAME', 'docs_names')):
    path = find(tables_dir, name)
    if not path:
        continue
    if not sound(path):
        bad.append('%s: header and length still disagree' % name)
    got = sorted(r[field].strip() for r in read(path).records)
    if got != expect[key]:
        bad.append('%s: records %s, not %s' % (name, got, expect[key]))
docs = find(tables_dir, 'CAVEDOCS.DBF')
if docs and 'DCWEBURL' not in [f.name for f in read(docs).fields]:
    bad.append('CAVEDOCS.DBF was not upgraded (no DCWEBURL)')
imag = find(tables_dir, 'CAVEIMAG.DBF')
if imag:
    print('image-link folders now: %s' % sorted({r['IMPATH'].strip() for r in read(imag).records}))

# The language conversion for "E": the English description is the one shown.
corsys = find(tables_dir, 'CORSYS.DBF')
if corsys:
    for r in read(corsys).records:
        code = r['CSCODE'].strip()
        if expect['corsys_shown'].get(code) != r['CSDESCFR'].strip() or r['CSDESCUK'].strip():
            bad.append('CORSYS %r: %r / %r' % (code, r['CSDESCFR'], r['CSDESCUK']))
for b in bad:
    print('  ' + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY

# The close box asks; Return answers Yes.
close_confirmed "$main" "$KORVELLA_HOME/Korvella.INI"
echo "old-installation check passed"
