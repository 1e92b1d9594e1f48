#!/usr/bin/python3
"""What the filters check expects, read from the tables by python3-dbfread (not by the program).

    filters_outside.py where TABLEFOLDER CONDITION   the numbers of the caves for which the Python
                                                     CONDITION over `r` (the record) holds
    filters_outside.py search TABLEFOLDER WORD       the numbers of the caves holding WORD in a text
                                                     the full-text index keeps (any case)
    filters_outside.py keys TABLEFOLDER              every cave's CAINTKEY
    filters_outside.py printkeys TABLE               the PRINTKEY of every row of the print table
    filters_outside.py links TABLEFOLDER             the link rows left, as "TABLE KEY NAME" lines

Lists are printed as JSON, sorted; deleted records are left out.
"""
import json
import os
import sys

import dbfread

# The character fields and memos the full-text index keeps (all but codes, status, methods,
# precision and the equipment memo).
TEXT_FIELDS = [
    'CANAME', 'CANUMBER', 'CAOLDNR1', 'CAOLDNR2', 'CAPROVDEP', 'CALOCAL', 'CASYSTEM', 'CAAREA', 'CAZONE',
    'CAMAP', 'CAAIROBS', 'CAWORKDESC', 'CAEXPLNAME', 'CAAUTHOR', 'CAINVNR', 'CANAMESYN', 'CAMASSIF',
    'CACORINFO', 'CAHISTORY', 'CADESCPOS', 'CADESCRIP', 'CATODO', 'CASVYCODE', 'CABIBLIO', 'CAHYDRO',
    'CASIFONS', 'CAMETINF', 'CAMETINF2', 'CAREMARK', 'CAINTREST', 'CAPROTECT', 'CAACCESS',
]


def table(folder, name):
    for f in os.listdir(folder):
        if f.upper() == name.upper():
            return os.path.join(folder, f)
    raise SystemExit('no %s in %s' % (name, folder))


def records(path):
    return list(dbfread.DBF(path, encoding='cp1252', char_decode_errors='strict'))


def caves(folder):
    return records(table(folder, 'CAVEMAIN.DBF'))


def number(r):
    return (r['CANUMBER'] or '').strip()


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'where':
        out = [number(r) for r in caves(args[0]) if eval(args[1], {}, {'r': r})]
    elif command == 'search':
        word = args[1].strip().upper()
        out = [number(r) for r in caves(args[0]) if any(word in (r[f] or '').upper() for f in TEXT_FIELDS)]
    elif command == 'keys':
        out = [int(r['CAINTKEY']) for r in caves(args[0])]
    elif command == 'printkeys':
        out = [int(r['PRINTKEY']) for r in records(args[0])]
    elif command == 'links':
        for name, key, field in (('CAVEIMAG', 'IMINTKEY', 'IMNAME'), ('CAVETOPO', 'TPINTKEY', 'TPNAME'),
                                 ('CAVEDOCS', 'DCINTKEY', 'DCNAME')):
            for r in records(table(args[0], name + '.DBF')):
                print(name, int(r[key]), (r[field] or '').strip())
        return 0
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print(json.dumps(sorted(out)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
