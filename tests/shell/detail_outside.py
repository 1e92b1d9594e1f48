#!/usr/bin/python3
"""What the detail-window check reads outside the program: the tables by python3-dbfread, the
settings file as bytes, and PROJ's cs2cs for the map position.

    detail_outside.py cave TABLEFOLDER NUMBER       the cave (not deleted) of that number, as JSON
    detail_outside.py caves TABLEFOLDER             every live cave as [key, number] pairs, JSON
    detail_outside.py remembered TABLEFOLDER CONTROL  the strings EDITSTR.DBF holds for the control
                                                    of the detail window's first page, JSON
    detail_outside.py lastsave INI                  section LastSaveValues of the settings file
    detail_outside.py wgs84 EPSG X Y                latitude and longitude of the point (metres)
    detail_outside.py near URLFILE LAT LON          exit 0 when the address in the file shows the
                                                    point within 1e-4 degrees
"""
import datetime
import json
import re
import subprocess
import sys
import urllib.parse

import dbfread

from filters_outside import records, table  # noqa: E402  (the same folder)


def plain(value):
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    return value


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'cave':
        found = [r for r in records(table(args[0], 'CAVEMAIN.DBF')) if (r['CANUMBER'] or '').strip() == args[1]]
        if len(found) != 1:
            print('%d caves numbered %r' % (len(found), args[1]), file=sys.stderr)
            return 1
        print(json.dumps({k: plain(v) for k, v in found[0].items()}, ensure_ascii=False))
        return 0
    if command == 'caves':
        print(json.dumps(sorted([int(r['CAINTKEY']), (r['CANUMBER'] or '').strip()]
                                for r in records(table(args[0], 'CAVEMAIN.DBF')))))
        return 0
    if command == 'remembered':
        rows = records(table(args[0], 'EDITSTR.DBF'))
        print(json.dumps(sorted((r['FSTRING'] or '').strip() for r in rows
                                if (r['FWINDOW'] or '').strip().upper() == 'CAVEDETPAG1WIN'
                                and (r['FCONTROL'] or '').strip().upper() == args[1].upper()), ensure_ascii=False))
        return 0
    if command == 'lastsave':
        text = open(args[0], 'rb').read().decode('cp1252')
        section, out = None, {}
        for line in text.split('\r\n'):
            if line.startswith('['):
                section = line.strip()[1:-1]
            elif section == 'LastSaveValues' and '=' in line:
                key, value = line.split('=', 1)
                out[key] = value
        print(json.dumps(out, ensure_ascii=False, sort_keys=True))
        return 0
    if command == 'wgs84':
        out = subprocess.run(['cs2cs', '-f', '%.8f', args[0], 'EPSG:4326'], input='%s %s\n' % (args[1], args[2]),
                             capture_output=True, text=True, check=True).stdout.split()
        print(out[0], out[1])
        return 0
    if command == 'near':
        address = open(args[0], encoding='utf-8').read().strip()
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(address).query)['q'][0]
        m = re.fullmatch(r'([NS])(\S+) *([EW])(\S+) *', query)
        if not m or not re.fullmatch(r'[NS].{11} [EW].{11}', query):
            print('the query %r is not two parts of 12 characters' % query, file=sys.stderr)
            return 1
        lat = float(m.group(2)) * (1 if m.group(1) == 'N' else -1)
        lon = float(m.group(4)) * (1 if m.group(3) == 'E' else -1)
        ok = abs(lat - float(args[1])) < 1e-4 and abs(lon - float(args[2])) < 1e-4
        print('%s: %.6f %.6f, PROJ %s %s' % (address, lat, lon, args[1], args[2]))
        return 0 if ok else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
