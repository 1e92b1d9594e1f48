"""The canonical text form of table rows that the peer checks compare: one line per record,
the deletion flag ('*' or blank) and the field values separated by tabs; live records first,
then deleted ones, each group in record order."""
import datetime


def escape(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r').replace('\t', '\\t')


def value(ftype, decimals, v):
    if ftype == 'C':
        return escape((v or '').rstrip(' '))
    if ftype in ('N', 'F'):
        if v is None or v == '':
            return ''
        return '%.*f' % (decimals, float(v))
    if ftype == 'D':
        if v is None or v == '':
            return ''
        if isinstance(v, (datetime.date, datetime.datetime)):
            return v.strftime('%Y%m%d')
        return str(v).replace('-', '')
    if ftype == 'L':
        return 'T' if v in (True, 1, 't', 'T', 'Y', 'y') else 'F'
    if ftype == 'M':
        return escape(v or '')
    raise ValueError('type ' + ftype)


def lines(types, rows):
    """types: [(type, decimals)]; rows: [(deleted, [values])] in record order."""
    out = []
    for want in (False, True):
        for deleted, vals in rows:
            if deleted == want:
                out.append('\t'.join(['*' if deleted else ' '] + [value(t, d, v) for (t, d), v in zip(types, vals)]))
    return out
