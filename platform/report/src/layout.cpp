/*
 * Turns a layout's text into a Layout, or into a reason for refusing it. readLayout bounds the
 * size and hands the bytes to parseLayout, which walks the lines once: a bracketed line selects
 * the section, and the keys after it are checked against that section and stored. Parser holds the
 * line number for messages and the helpers that check numbers, names, fonts and items. Checks that
 * need the whole file, such as a table having columns, come after the loop, and the caller's
 * Layout is written last.
 */
#include "report/layout.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

namespace report {

namespace {

constexpr qint64 kMaxLayoutBytes = 1 << 20;
constexpr int kMaxItems = 1000;

struct Parser {
    Layout* out;
    QString* error;
    int lineNo = 0;

    bool fail(const QString& why) {
        // Line 0: the file as a whole.
        if (error) *error = lineNo ? QStringLiteral("line %1: %2").arg(lineNo).arg(why) : why;
        return false;
    }

    static bool number(const QString& s, double lo, double hi, double* v) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d < lo || d > hi) return false;
        *v = d;
        return true;
    }
    static bool integer(const QString& s, int lo, int hi, int* v) {
        bool ok = false;
        const int n = s.toInt(&ok);
        if (!ok || n < lo || n > hi) return false;
        *v = n;
        return true;
    }
    static bool fieldName(const QString& s) {
        static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_]{0,9}$"));
        return re.match(s).hasMatch();
    }

    // "DejaVu Sans 9 bold italic": the family is everything before the size.
    bool font(const QString& value, FontSpec* f) {
        // Read from the end, because the family may hold blanks: bold and italic come off in
        // either order, then the size.
        QStringList words = value.split(u' ', Qt::SkipEmptyParts);
        // Starts from a fresh spec, so "heading = DejaVu Sans 13" is not bold although the default
        // heading is.
        FontSpec spec;
        while (!words.isEmpty() && (words.last() == u"bold" || words.last() == u"italic")) {
            (words.last() == u"bold" ? spec.bold : spec.italic) = true;
            words.removeLast();
        }
        if (words.size() < 2 || !number(words.last(), 4, 72, &spec.points)) return fail(QStringLiteral("bad font"));
        words.removeLast();
        spec.family = words.join(u' ');
        *f = spec;
        return true;
    }

    // "NAME CAPTION [code] [right] [weight]"
    bool item(const QString& value, FieldItem* it, bool table) {
        const QStringList words = value.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || !fieldName(words[0])) return fail(QStringLiteral("bad field"));
        it->name = words[0];
        if (!integer(words[1], 0, 99999, &it->caption)) return fail(QStringLiteral("bad caption number"));
        // The optional words may come in any order. "NAME 120 right 2.5" gives caption number 120,
        // right alignment and weight 2.5; a number in this place is refused outside a table's
        // columns.
        for (int i = 2; i < words.size(); ++i) {
            if (words[i] == u"code") it->code = true;
            else if (words[i] == u"right") it->right = true;
            else if (!table || !number(words[i], 0.1, 100, &it->weight))
                return fail(QStringLiteral("unknown word ") + words[i]);
        }
        return true;
    }
};

}  // namespace

bool parseLayout(const QByteArray& text, Layout* layout, QString* error) {
    // Filled in place of the caller's layout, so a refusal halfway leaves *layout as it was.
    Layout l;
    Parser p{&l, error};
    // Tested on the raw bytes, so the signature must be the very first thing in the file; a byte
    // order mark in front makes it fail.
    if (!text.startsWith("KORVELLA REPORT 1")) {
        if (error) *error = QStringLiteral("not a Korvella report layout");
        return false;
    }
    QString section;
    Block* block = nullptr;
    int items = 0;
    const QString all = QString::fromUtf8(text);
    const QStringList lines = all.split(u'\n');
    for (QString raw : lines) {
        ++p.lineNo;
        if (p.lineNo == 1) continue;
        // Carriage returns go, so CR LF files read the same. A # makes a comment only at the start
        // of a line: after a value it belongs to the value.
        const QString line = raw.remove(u'\r').trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']')) return p.fail(QStringLiteral("bad section"));
            const QStringList words = line.mid(1, line.size() - 2).split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty()) return p.fail(QStringLiteral("bad section"));
            section = words[0];
            block = nullptr;
            static const QStringList blocks{QStringLiteral("heading"), QStringLiteral("fields"),
                                            QStringLiteral("memos"), QStringLiteral("links")};
            static const QStringList plain{
                QStringLiteral("page"),    QStringLiteral("fonts"), QStringLiteral("header"), QStringLiteral("footer"),
                QStringLiteral("columns"), QStringLiteral("under"), QStringLiteral("totals")};
            // The position in blocks is cast to Block::Kind, so the list must keep the enum's
            // order: "memos" is at 2, which is Memos. A new kind goes into both at the same place.
            if (const qsizetype k = blocks.indexOf(section); k >= 0) {
                Block b;
                b.kind = static_cast<Block::Kind>(k);
                // "[fields 1200]" gives the group caption number 1200; the plain sections take no
                // second word.
                if (words.size() > 1 && !Parser::integer(words[1], 0, 99999, &b.caption))
                    return p.fail(QStringLiteral("bad caption number"));
                l.blocks.push_back(b);
                // Taken afresh after each push_back, since growing the vector can move the blocks.
                block = &l.blocks.back();
            } else if (!plain.contains(section) || words.size() > 1) {
                return p.fail(QStringLiteral("unknown section ") + section);
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Refuses a line without "=" (-1), an empty key (0) and a key before the first section.
        // The first "=" splits, so a value may hold more of them.
        if (eq <= 0 || section.isEmpty()) return p.fail(QStringLiteral("expected key = value"));
        if (++items > kMaxItems) return p.fail(QStringLiteral("too many entries"));
        const QString key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        auto unknown = [&] { return p.fail(QStringLiteral("unknown key ") + key); };
        if (section == u"page") {
            if (key == u"kind") {
                if (value == u"detail") l.kind = Layout::Detail;
                else if (value == u"table") l.kind = Layout::Table;
                else return p.fail(QStringLiteral("bad kind"));
            } else if (key == u"size") {
                static const QStringList sizes{QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A5"),
                                               QStringLiteral("Letter"), QStringLiteral("Legal")};
                if (!sizes.contains(value)) return p.fail(QStringLiteral("bad size"));
                l.pageSize = value;
            } else if (key == u"orientation") {
                if (value != u"portrait" && value != u"landscape") return p.fail(QStringLiteral("bad orientation"));
                l.landscape = value == u"landscape";
            } else if (key == u"margins") {
                const QStringList m = value.split(u' ', Qt::SkipEmptyParts);
                double v[4];
                if (m.size() != 4) return p.fail(QStringLiteral("four margins"));
                for (int i = 0; i < 4; ++i)
                    if (!Parser::number(m[i], 0, 60, &v[i])) return p.fail(QStringLiteral("bad margin"));
                // The order in the file is left, top, right, bottom: "10 20 30 40" puts 20 at the
                // top.
                l.margins = QMarginsF(v[0], v[1], v[2], v[3]);
            } else if (key == u"cavesPerPage") {
                if (!Parser::integer(value, 1, 2, &l.cavesPerPage)) return p.fail(QStringLiteral("1 or 2"));
            } else {
                return unknown();
            }
        } else if (section == u"fonts") {
            FontSpec* f = key == u"body"      ? &l.body
                          : key == u"caption" ? &l.caption
                          : key == u"heading" ? &l.heading
                          : key == u"title"   ? &l.title
                          : key == u"footer"  ? &l.footer
                                              : nullptr;
            if (!f) return unknown();
            if (!p.font(value, f)) return false;
        } else if (section == u"header" || section == u"footer") {
            // "line" may repeat, each adding one line in order; an empty value adds a blank one.
            if (key != u"line") return unknown();
            (section == u"header" ? l.header : l.footerLines).append(value);
        } else if (section == u"columns" || section == u"under") {
            FieldItem it;
            if (key != (section == u"columns" ? u"column" : u"memo")) return unknown();
            if (!p.item(value, &it, section == u"columns")) return false;
            (section == u"columns" ? l.columns : l.under).push_back(it);
        } else if (section == u"totals") {
            if (key == u"sum") {
                for (const QString& f : value.split(u' ', Qt::SkipEmptyParts)) {
                    if (!Parser::fieldName(f)) return p.fail(QStringLiteral("bad field"));
                    l.sums.append(f);
                }
            } else if (key == u"count") {
                if (!Parser::integer(value, 0, 99999, &l.countCaption)) return p.fail(QStringLiteral("bad caption"));
            } else if (key == u"caption") {
                if (!Parser::integer(value, 0, 99999, &l.totalCaption)) return p.fail(QStringLiteral("bad caption"));
            } else {
                return unknown();
            }
        } else if (block) {
            if (block->kind == Block::Links) {
                // "images = 1110": the group with that caption; "no": left out.
                bool* flag = key == u"images"      ? &block->images
                             : key == u"surveys"   ? &block->surveys
                             : key == u"documents" ? &block->documents
                                                   : nullptr;
                int* caption = key == u"images"      ? &block->imagesCaption
                               : key == u"surveys"   ? &block->surveysCaption
                               : key == u"documents" ? &block->documentsCaption
                                                     : nullptr;
                // "images = 0" still turns the group on, with caption number 0; a value other than
                // "no" must be a number.
                if (!flag) return unknown();
                *flag = value != u"no";
                if (*flag && !Parser::integer(value, 0, 99999, caption)) return p.fail(QStringLiteral("bad caption"));
            } else if (key == u"limit" && block->kind == Block::Memos) {
                if (!Parser::integer(value, 0, 1000, &block->limitLines)) return p.fail(QStringLiteral("bad limit"));
            } else if (key == u"field" || (key == u"memo" && block->kind == Block::Memos)) {
                FieldItem it;
                if (!p.item(value, &it, false)) return false;
                block->items.push_back(it);
            } else {
                return unknown();
            }
        } else {
            return unknown();
        }
    }
    if (l.kind == Layout::Table && l.columns.empty()) {
        p.lineNo = 0;
        return p.fail(QStringLiteral("a table without columns"));
    }
    if (l.kind == Layout::Detail && l.blocks.empty()) {
        p.lineNo = 0;
        return p.fail(QStringLiteral("a detail layout without sections"));
    }
    const double w = l.landscape ? 297 : 210;
    // In portrait, left and right together may take up to 105 mm, in landscape 148.5; top and
    // bottom up to 100. Since one margin may be 60, two of them can fail here after passing
    // singly.
    if (l.margins.left() + l.margins.right() > w / 2 || l.margins.top() + l.margins.bottom() > 100) {
        p.lineNo = 0;
        return p.fail(QStringLiteral("margins leave no room"));
    }
    *layout = std::move(l);
    return true;
}

bool readLayout(const QString& path, Layout* layout, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // Checked before reading, so a huge file is not loaded; the read has the same bound in case
    // the file grows in between.
    if (f.size() > kMaxLayoutBytes) {
        if (error) *error = QStringLiteral("layout file too large");
        return false;
    }
    return parseLayout(f.read(kMaxLayoutBytes), layout, error);
}

}  // namespace report
