#!/usr/bin/python3
"""The caves of the export check, and what each exported file must hold, read by the file's own
independent peers (python3-dbfread, Perl XBase, GDAL's ogrinfo, xmllint, python3-gpxpy, gpsbabel,
Python's csv module) against the tables read by python3-dbfread and PROJ's cs2cs.

    export_outside.py caves TABLEFOLDER            refills the cave table and the image links
    export_outside.py karto FILE TABLEFOLDER       the Karto TAB file
    export_outside.py pcx5 FILE TABLEFOLDER        the PCX5 waypoints, by the columns of header line 10
    export_outside.py csv FILE TABLEFOLDER         the CSV file
    export_outside.py kml FILE TABLEFOLDER         the KML file
    export_outside.py gpx FILE TABLEFOLDER         the GPX file
    export_outside.py exchange FOLDER TABLEFOLDER  the exchange set
    export_outside.py log FILE KIND TABLEFOLDER    a saved log: a line per cave and the summary
    export_outside.py enabled TITLE ROLE NAME      exit 0 when the screen reader finds it usable

Each check prints what it found in one line; the exit status is 1 with the reason when a check fails.
"""
import csv
import datetime
import filecmp
import io
import os
import re
import subprocess
import sys

import dbfread
import gpxpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_cave_table import find, refill  # noqa: E402  (the same folder)

DAY = datetime.date(2024, 5, 1)
# number, name, system, X, Y (kilometres, or degrees for WGS84), Z, status
CAVES = [
    ('BE1', "Trou d'Haquin", 'BE-LAMB72', 185.123, 110.456, 200.0, 'O'),
    ('F77', 'Gouffre Berger', 'LAMB93', 900.125, 6447.5, 1460.0, 'X'),
    ('U31', 'Sima "Rota"; <&|> é', 'UTM31N', 430.0, 4700.25, -12.5, '?'),
    ('S19', 'Cueva Sur', 'UTM19S', 350.5, 6300.0, 0.4, '*'),
    ('W84', 'Grotte Wgs', 'WGS84', 5.5, 43.25, 1234.5, '/'),
    ('NP0', 'Nowhere Pot', '', 0.0, 0.0, 0.0, 'O'),
]
# The EPSG codes data/ConvCoord.txt gives these systems.
EPSG = {'BE-LAMB72': 'EPSG:31370', 'LAMB93': 'EPSG:2154', 'UTM31N': 'EPSG:32631', 'UTM19S': 'EPSG:32719'}
MEMO = 'First line\r\nSecond line ]]> <b>bold</b> & more\nlast'
TOLERANCE = 1e-6


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def caves_command(folder):
    rows, images = [], []
    for key, (number, name, system, x, y, z, status) in enumerate(CAVES, start=1):
        rows.append({'CAINTKEY': key, 'CANUMBER': number, 'CANAME': name, 'CACORSYS': system, 'CAXCOORD': x,
                     'CAYCOORD': y, 'CAZCOORD': z, 'CASTATUS': status, 'CACONFID': False, 'CACYCODE': 'BE',
                     'CAENTDATE': DAY, 'CAMODDATE': DAY, 'CADEPTH': 10.0 * key, 'CADEV': 100.0 * key,
                     'CADESCRIP': MEMO if key == 3 else 'Plain description'})
        images.append({'IMINTKEY': key, 'IMCATEG': 'PH', 'IMPATH': '..\\Pictures\\', 'IMNAME': 'cave%d.jpg' % key,
                       'IMDESCR': 'Entrance <1> ]]> & co', 'IMDATE': DAY})
    refill(folder, 'CAVEMAIN.DBF', rows)
    refill(folder, 'CAVEIMAG.DBF', images)
    refill(folder, 'CAVETOPO.DBF', [])
    refill(folder, 'CAVEDOCS.DBF', [])


def table(folder, name):
    return dbfread.DBF(find(folder, name), encoding='cp1252', char_decode_errors='strict')


def live_caves(folder):
    return {str(r['CANUMBER']).strip(): r for r in table(folder, 'CAVEMAIN.DBF')}


def expected_positions(folder):
    """Number -> (latitude, longitude) as cs2cs gives them, for every cave with a position."""
    out = {}
    for number, r in live_caves(folder).items():
        system = str(r['CACORSYS']).strip()
        x, y = r['CAXCOORD'] or 0.0, r['CAYCOORD'] or 0.0
        # A position is X and Y both above 0 (a system without converter fails, it is not left out).
        if x <= 0 or y <= 0:
            continue
        if system == 'WGS84':
            out[number] = (y, x)
            continue
        # cs2cs is fed metres; EPSG:4326 answers latitude then longitude.
        got = subprocess.run(['cs2cs', '-f', '%.9f', EPSG[system], 'EPSG:4326'], input='%r %r\n' % (x * 1000, y * 1000),
                             capture_output=True, text=True, check=True, env=dict(os.environ, PROJ_NETWORK='OFF'))
        lat, lon = got.stdout.split()[:2]
        out[number] = (float(lat), float(lon))
    return out


def match_positions(points, folder, kind):
    """points: [(name, latitude, longitude)]; each must be the cs2cs position of the cave so named."""
    want = expected_positions(folder)
    check(sorted(p[0] for p in points) == sorted(want), '%s: waypoints %s, caves with a position %s' %
          (kind, sorted(p[0] for p in points), sorted(want)))
    for name, lat, lon in points:
        wl, wn = want[name]
        check(abs(lat - wl) <= TOLERANCE and abs(lon - wn) <= TOLERANCE,
              '%s: %s at %.7f %.7f, cs2cs says %.7f %.7f' % (kind, name, lat, lon, wl, wn))
    return len(points)


def lines_of(path):
    raw = open(path, 'rb').read()
    check(raw.endswith(b'\r\n'), '%s does not end with CR LF' % path)
    check(b'\n' not in raw.replace(b'\r\n', b''), '%s has a line end other than CR LF' % path)
    return raw[:-2].split(b'\r\n')


def karto_command(path, folder):
    caves = live_caves(folder)
    rows = [line.decode('cp1252').split('\t') for line in lines_of(path)]
    check(all(len(r) == 6 for r in rows), 'a line without six TAB fields: %r' % [r for r in rows if len(r) != 6])
    check(sorted(r[0].strip() for r in rows) == sorted(caves), 'numbers %s' % [r[0] for r in rows])
    for r in rows:
        c = caves[r[0].strip()]
        for value, field in zip(r[1:4], ('CAXCOORD', 'CAYCOORD', 'CAZCOORD')):
            check(abs(float(value) - (c[field] or 0.0)) < 1e-9, '%s %s is %s, the table %r' % (r[0], field, value, c[field]))
        check(r[4].endswith(c['CANAME'].strip()), '%s: description %r' % (r[0], r[4]))
        check(r[5] == 'PTTOPO', '%s: last field %r' % (r[0], r[5]))
    print('karto: %d lines of six TAB fields, CR LF, Windows-1252, the values of the table' % len(rows))


def pcx5_command(path, folder):
    lines = [line.decode('cp1252') for line in lines_of(path)]
    check(len(lines) >= 10, 'only %d lines' % len(lines))
    header = lines[9]
    check(header.startswith('H  IDNT'), 'header line 10 is %r' % header)
    columns = [(m.start(), m.group()) for m in re.finditer(r'\S+', header)]
    names = [n for _, n in columns]
    check(names[:7] == ['H', 'IDNT', 'LATITUDE', 'LONGITUDE', 'DATE', 'TIME', 'ALT'], 'columns %s' % names)
    # The identifier is written as it is (not padded to its column): the fields after it stand
    # where header line 10 puts them, moved by as much as the identifier is shorter or longer.
    starts = dict((n, s) for s, n in columns)
    points = []
    for line in lines[10:]:
        check(line.startswith('W  '), 'a line not a waypoint: %r' % line)
        ident = line[3:].split(' ', 1)[0]
        shift = 3 + len(ident) + 1 - starts['LATITUDE']

        def cut(name):
            i = names.index(name)
            end = columns[i + 1][0] + shift if i + 1 < len(columns) else len(line)
            return line[starts[name] + shift:end]
        lat, lon = cut('LATITUDE').strip(), cut('LONGITUDE').strip()
        check(lat[-1] in 'NS' and lon[-1] in 'EW', 'hemisphere letters in %r' % line)
        points.append((ident, float(lat[:-1]) * (1 if lat[-1] == 'N' else -1),
                       float(lon[:-1]) * (1 if lon[-1] == 'E' else -1)))
        check(re.fullmatch(r'\d\d-[A-Z]{3}-\d\d ', cut('DATE')), 'date in %r' % line)
        check(cut('TIME') == '12:00:00 ', 'time in %r' % line)
        check(re.fullmatch(r'(-\d{4}|\d{5}) ', cut('ALT')), 'altitude in %r' % line)
        check(len(cut('DESCRIPTION')) == 51 and cut('DESCRIPTION')[50] == ' ', 'description in %r' % line)
        check(cut('PROXIMITY') == '0.00000e+00 ', 'proximity in %r' % line)
        check(re.fullmatch(r'\d{5}', line[starts['SYMBOL'] + shift:]), 'symbol in %r' % line)
    n = match_positions(points, folder, 'pcx5')
    print('pcx5: %d waypoints by the columns of header line 10, within 1e-6 deg of cs2cs' % n)


def csv_command(path, folder):
    caves = live_caves(folder)
    structure = table(folder, 'CAVEMAIN.DBF').field_names
    decimals = {f.name: f.decimal_count for f in table(folder, 'CAVEMAIN.DBF').fields}
    raw = open(path, 'rb').read()
    # A lone LF of a memo is written as it is, inside its quotes.
    check(raw.endswith(b'\r\n'), '%s does not end with CR LF' % path)
    text = raw.decode('cp1252')
    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=';'))
    check(rows[0] == structure and len(structure) == 54, 'header %s' % rows[0])
    body = rows[1:]
    check(len(body) == len(caves) and all(len(r) == 54 for r in body), '%d rows, widths %s' %
          (len(body), [len(r) for r in body]))
    at = structure.index
    for r in body:
        c = caves.get(r[at('CANUMBER')].strip())
        check(c is not None, 'a row of no cave: %s' % r[:4])
        # The window ticks the decimal comma box: numbers at their field's decimals with ",".
        for field in ('CAXCOORD', 'CAYCOORD', 'CAZCOORD', 'CADEPTH', 'CADEV'):
            want = '%.*f' % (decimals[field], c[field])
            check(r[at(field)] == want.replace('.', ','), '%s is %r, the table %r' % (field, r[at(field)], c[field]))
        for field in ('CANAME', 'CADESCRIP'):
            want = c[field].strip().replace('"', "'").replace(';', ',').replace('\r\n', ' - ')
            check(r[at(field)] == want, '%s is %r, the table %r' % (field, r[at(field)], c[field]))
    got = subprocess.run(['ogrinfo', '-ro', '-so', '-al', path], capture_output=True, text=True)
    check(got.returncode == 0, 'ogrinfo: %s' % got.stderr)
    check(re.search(r'^Feature Count: %d$' % len(caves), got.stdout, re.M), 'ogrinfo: %s' % got.stdout)
    print('csv: the header of 54 names and %d rows of 54 columns by csv, numbers with a decimal comma; ogrinfo reads %d features' %
          (len(body), len(caves)))


def xmllint(path):
    got = subprocess.run(['xmllint', '--noout', path], capture_output=True, text=True)
    check(got.returncode == 0, 'xmllint: %s' % got.stderr)


def ogr_features(path):
    got = subprocess.run(['ogrinfo', '-ro', '-al', path], capture_output=True, text=True)
    check(got.returncode == 0, 'ogrinfo: %s' % got.stderr)
    features, current = [], None
    for line in got.stdout.splitlines():
        if line.startswith('OGRFeature('):
            current = {}
            features.append(current)
        elif current is not None:
            m = re.match(r'\s+(\w+) \(\w+\) = (.*)$', line)
            if m:
                current[m.group(1).lower()] = m.group(2)
            m = re.match(r'\s+POINT Z? ?\(([-\d.e]+) ([-\d.e]+)', line)
            if m:
                current['point'] = (float(m.group(2)), float(m.group(1)))
    return features


def kml_command(path, folder):
    raw = open(path, 'rb').read()
    check(not raw.startswith(b'\xef\xbb\xbf'), 'a byte order mark')
    raw.decode('utf-8')
    # A memo's lone LF stays inside the description's CDATA section; every line of markup ends in CR LF.
    check(raw.endswith(b'\r\n'), '%s does not end with CR LF' % path)
    markup = re.sub(rb'<!\[CDATA\[.*?\]\]>', b'', raw, flags=re.S)
    check(b'\n' not in markup.replace(b'\r\n', b''), '%s has a line end other than CR LF' % path)
    xmllint(path)
    features = ogr_features(path)
    points = []
    for f in features:
        check(f.get('name', '').startswith('# '), 'placemark name %r' % f.get('name'))
        check('point' in f, 'placemark %r without a point' % f.get('name'))
        points.append((f['name'][2:].split()[0], f['point'][0], f['point'][1]))
    n = match_positions(points, folder, 'kml')
    print('kml: UTF-8 without BOM, xmllint well-formed, ogrinfo reads %d placemarks within 1e-6 deg of cs2cs' % n)


def gpx_command(path, folder):
    lines_of(path)
    xmllint(path)
    caves = live_caves(folder)
    with open(path, encoding='utf-8') as f:
        gpx = gpxpy.parse(f)
    points = []
    for w in gpx.waypoints:
        check(w.comment, 'waypoint %s without a comment' % w.name)
        c = caves[w.name.strip()]
        check(w.elevation is not None and abs(w.elevation - c['CAZCOORD']) <= 0.5,
              '%s: elevation %r, the table %r' % (w.name, w.elevation, c['CAZCOORD']))
        points.append((w.name.strip(), w.latitude, w.longitude))
    n = match_positions(points, folder, 'gpx (gpxpy)')
    features = ogr_features(path)
    match_positions([(f['name'].strip(), f['point'][0], f['point'][1]) for f in features if 'point' in f], folder,
                    'gpx (ogrinfo)')
    got = subprocess.run(['gpsbabel', '-i', 'gpx', '-f', path, '-o', 'unicsv', '-F', '-'], capture_output=True,
                         text=True)
    check(got.returncode == 0, 'gpsbabel: %s' % got.stderr)
    rows = list(csv.DictReader(io.StringIO(got.stdout)))
    match_positions([(r['Name'].strip(), float(r['Latitude']), float(r['Longitude'])) for r in rows], folder,
                    'gpx (gpsbabel)')
    print('gpx: xmllint well-formed; gpxpy, ogrinfo and gpsbabel read %d waypoints with comment and elevation, '
          'within 1e-6 deg of cs2cs' % n)


def definition(t):
    return [(f.name, f.type, f.length, f.decimal_count) for f in t.fields]


def exchange_command(folder, live):
    names = {n.upper(): n for n in os.listdir(folder)}
    check(not [n for n in names if n.endswith('.CDX')], 'index files in the set: %s' % sorted(names))
    check(not [n for n in names if n.startswith('.')], 'temporary files left: %s' % sorted(names))
    pairs = [('KVCAVEMAIN.DBF', 'CAVEMAIN.DBF'), ('KVCAVEDOCS.DBF', 'CAVEDOCS.DBF'), ('KVCAVEIMAG.DBF', 'CAVEIMAG.DBF'),
             ('KVCAVETOPO.DBF', 'CAVETOPO.DBF')]
    records = 0
    for mine, theirs in pairs:
        check(mine in names, 'no %s in the set: %s' % (mine, sorted(names)))
        a = dbfread.DBF(os.path.join(folder, names[mine]), encoding='cp1252', char_decode_errors='strict')
        b = table(live, theirs)
        check(definition(a) == definition(b), '%s defined %s, the live table %s' % (mine, definition(a), definition(b)))
        got, want = [dict(r) for r in a], [dict(r) for r in b]
        key = a.field_names[0]
        got.sort(key=lambda r: (r[key], str(r))), want.sort(key=lambda r: (r[key], str(r)))
        check(got == want, '%s records differ from the live ones' % mine)
        records += len(got)
        perl = subprocess.run(['perl', '-MXBase', '-e', 'my $t = XBase->new($ARGV[0]) or die XBase->errstr; '
                               'print join(",", $t->field_names), "\\n", $t->last_record + 1, "\\n"',
                               os.path.join(folder, names[mine])], capture_output=True, text=True)
        check(perl.returncode == 0, 'Perl XBase: %s' % perl.stderr)
        fields, count = perl.stdout.split('\n')[:2]
        check(fields.split(',') == b.field_names and int(count) == len(want),
              'Perl XBase reads %s %s in %s' % (fields, count, mine))
    for mine, theirs in [('KVPERSPECT.DBF', 'PERSPECT.DBF'), ('KVCOUNTRIES.DBF', 'COUNTRIES.DBF'),
                         ('KVCORSYS.DBF', 'CORSYS.DBF'), ('KVTYPEENTR.DBF', 'TYPEENTR.DBF')]:
        check(mine in names, 'no %s in the set' % mine)
        check(filecmp.cmp(os.path.join(folder, names[mine]), find(live, theirs), shallow=False),
              '%s differs from the live %s' % (mine, theirs))
    print('exchange: the four tables as the live definitions with %d records equal (dbfread, Perl XBase), '
          'the four code tables byte for byte, no index' % records)


def log_command(path, kind, folder):
    text = open(path, 'rb').read().decode('cp1252', errors='replace')
    lines = [line for line in re.split(r'\r?\n', text) if line.strip()]
    caves = live_caves(folder)
    positioned = expected_positions(folder)
    for number in caves:
        found = [line for line in lines if number in line]
        check(len(found) == 1 if kind != 'exchange' else len(found) >= 1,
              '%s: %d lines name the cave %s' % (path, len(found), number))
    if kind == 'exchange':
        check(sum(line.strip().startswith('CAVE: ') for line in lines) == len(caves), '%s: cave lines in %s' % (path, lines[:4]))
        summary = 'Number of exported caves:  %d' % len(caves)
    else:
        failed = len(caves) - len(positioned) if kind in ('pcx5', 'kml', 'gpx') else 0
        summary = 'Number of exported caves:  %d - Number of non-exported caves: %d' % (len(caves) - failed, failed)
    check(any(summary in line for line in lines), '%s has no "%s": %s' % (path, summary, lines[-4:]))
    check(any('Logging finished!' in line for line in lines), '%s has no end line' % path)
    print('log %s: a line per cave and "%s"' % (os.path.basename(path), summary))


def main():
    command, args = sys.argv[1], sys.argv[2:]
    try:
        if command == 'caves':
            caves_command(*args)
        elif command in ('karto', 'pcx5', 'csv', 'kml', 'gpx', 'exchange'):
            globals()[command + '_command'](*args)
        elif command == 'log':
            log_command(*args)
        elif command == 'enabled':
            import pyatspi
            import filters_atspi
            acc = filters_atspi.inside(args[0], filters_atspi.named(args[1], args[2]))
            return 0 if acc is not None and acc.getState().contains(pyatspi.STATE_ENABLED) else 1
        else:
            raise SystemExit('unknown command %s' % command)
    except Failed as e:
        print('%s: %s' % (command, e), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
