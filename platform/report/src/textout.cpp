// The text and RTF writers: the layout's content in reading order, without pages.
#include <QBuffer>
#include <QDate>
#include <QLocale>

#include <algorithm>

#include "atomicfile.h"
#include "report/render.h"
#include "writershared.h"
#include "xbase/codec.h"

namespace report {

namespace {

// A coded field gives code and description, such as "K  Karst", or the filled one alone. Table
// cells do it differently and show the description in place of the code.
QString fieldValue(const Record& r, const FieldItem& it) {
    QString v = r.value(it.name);
    if (it.code) {
        const QString d = r.value(it.name + QStringLiteral(".DESC"));
        if (!d.isEmpty()) v = v.isEmpty() ? d : v + QStringLiteral("  ") + d;
    }
    return v;
}

// Empty parts are dropped before joining, so no stray bars appear. A link with nothing filled
// gives an empty row, or just the web mark.
QString linkRow(const Link& l) {
    QStringList parts;
    for (const QString& p : {l.description, l.shown, l.date, l.author})
        if (!p.trimmed().isEmpty()) parts << p.trimmed();
    return (l.web ? QStringLiteral("[web] ") : QString()) + parts.join(QStringLiteral("  |  "));
}

// The writer's primitives; the walk over the layout is shared.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void title(const QString& t) = 0;
    virtual void heading(const QString& t) = 0;
    virtual void caption(const QString& t) = 0;
    virtual void field(const QString& caption, const QString& value) = 0;
    virtual void paragraph(const QString& text) = 0;  // keeps its line breaks
    // walk() writes the link's text row after this call in any case, so a sink may do nothing here
    // when it cannot show the picture.
    virtual void image(const Link& l) = 0;
    virtual void separator() = 0;
    // The column captions and the totals come through here too, as bold rows with one cell per
    // column.
    virtual void tableRow(const QStringList& cells, bool bold) = 0;
    virtual void tableNote(const QString& text) = 0;
};

// Reads the source once from its current position to the end and leaves the number of records in
// caves. Write failures do not stop it; the sink remembers them.
void walk(const Layout& l, Source& s, const Params& params, Sink& out, int* caves) {
    const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (QString line : l.header) {
        for (int i = 0; i < 4; ++i) line.replace(QStringLiteral("{PARM%1}").arg(i + 1), params.parm[i].trimmed());
        // There are no pages here, so both page placeholders become empty, and a header line made
        // of nothing else is left out.
        line.replace(QStringLiteral("{date}"), date).replace(QStringLiteral("{page}"), QString());
        line.replace(QStringLiteral("{pages}"), QString());
        if (!line.trimmed().isEmpty()) out.title(line.trimmed());
    }
    Record r;
    int n = 0;
    if (l.kind == Layout::Table) {
        QStringList caps;
        for (const FieldItem& c : l.columns) caps << captionText(s, c.caption);
        // Written before the first record is read, so it goes out even when the source turns out
        // to be empty.
        out.tableRow(caps, true);
        std::vector<double> totals(l.sums.size(), 0.0);
        while (s.next(&r)) {
            QStringList cells;
            for (const FieldItem& c : l.columns) {
                const QString d = c.code ? r.value(c.name + QStringLiteral(".DESC")) : QString();
                cells << (d.isEmpty() ? r.value(c.name) : d);
            }
            out.tableRow(cells, false);
            for (const FieldItem& u : l.under)
                if (!r.value(u.name).trimmed().isEmpty())
                    out.tableNote(captionText(s, u.caption) + QStringLiteral(": ") + r.value(u.name).trimmed());
            // Text that is not a number counts as 0, so blank cells do not disturb a sum.
            for (int i = 0; i < l.sums.size(); ++i) totals[i] += r.value(l.sums[i]).toDouble();
            ++n;
        }
        if (!l.sums.isEmpty()) {
            out.tableRow(totalsRow(l, s, totals), true);
        }
        if (l.countCaption) out.tableNote(captionText(s, l.countCaption) + u' ' + QString::number(n));
        *caves = n;
        return;
    }
    while (s.next(&r)) {
        // Stands between records: three records get two separators, with none before the first or
        // after the last.
        if (n) out.separator();
        for (const Block& b : l.blocks) {
            const bool filled = std::any_of(b.items.begin(), b.items.end(),
                                            [&](const FieldItem& it) { return !r.value(it.name).trimmed().isEmpty(); });
            // Only field groups get their caption here, and only when a field is filled. Memos and
            // links write captions of their own further down.
            if (b.caption && b.kind == Block::Fields && filled) out.caption(captionText(s, b.caption));
            switch (b.kind) {
                case Block::Heading: {
                    QStringList parts;
                    QString status;
                    for (const FieldItem& it : b.items) {
                        // The status appears as its description in a paragraph below the heading;
                        // its code is not written.
                        if (it.name == u"CASTATUS") status = r.value(QStringLiteral("CASTATUS.DESC"));
                        else if (!r.value(it.name).isEmpty()) parts << r.value(it.name);
                    }
                    out.heading(parts.join(QStringLiteral("  ")));
                    if (!status.isEmpty()) out.paragraph(status);
                    break;
                }
                case Block::Fields:
                    for (const FieldItem& it : b.items) {
                        const QString v = fieldValue(r, it);
                        if (!v.isEmpty()) out.field(captionText(s, it.caption), v);
                    }
                    break;
                case Block::Memos:
                    for (const FieldItem& it : b.items) {
                        QString v = r.value(it.name);
                        if (v.trimmed().isEmpty()) continue;
                        out.caption(captionText(s, it.caption));
                        out.paragraph(v);
                    }
                    break;
                case Block::Links: {
                    // The caption is written only when the group is switched on and has links. A
                    // picture goes before its text row, so the row remains even if the picture
                    // cannot be shown.
                    auto rows = [&](bool on, int caption, const std::vector<Link>& links, bool pictures) {
                        if (!on || links.empty()) return;
                        out.caption(captionText(s, caption));
                        for (const Link& link : links) {
                            if (pictures) out.image(link);
                            out.paragraph(linkRow(link));
                        }
                    };
                    rows(b.images, b.imagesCaption, r.images, params.thumbnails());
                    rows(b.surveys, b.surveysCaption, r.surveys, false);
                    rows(b.documents, b.documentsCaption, r.documents, false);
                    break;
                }
            }
        }
        ++n;
    }
    *caves = n;
}

// Goes through \n first, so an existing pair is not doubled: "a\r\nb\rc" becomes "a\nb\nc" and
// then "a\r\nb\r\nc".
QString crlf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text.replace(u'\n', QStringLiteral("\r\n"));
}

class TextSink : public Sink {
public:
    explicit TextSink(AtomicFile& f) : f_(f) {}
    void title(const QString& t) override { put(t + QStringLiteral("\r\n\r\n")); }
    void heading(const QString& t) override { put(t + QStringLiteral("\r\n")); }
    void caption(const QString& t) override { put(QStringLiteral("\r\n") + t + QStringLiteral(":\r\n")); }
    void field(const QString& c, const QString& v) override {
        put(c + QStringLiteral(": ") + crlf(v) + QStringLiteral("\r\n"));
    }
    void paragraph(const QString& t) override { put(crlf(t) + QStringLiteral("\r\n")); }
    void image(const Link&) override {}
    void separator() override { put(QStringLiteral("\r\n") + QString(60, u'=') + QStringLiteral("\r\n\r\n")); }
    void tableRow(const QStringList& cells, bool) override {
        QStringList clean;
        // Tabs separate the cells and line breaks the rows, so either one inside a value would
        // shift the table; each becomes a space.
        for (QString c : cells) clean << c.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        put(clean.join(u'\t') + QStringLiteral("\r\n"));
    }
    void tableNote(const QString& t) override {
        put(u'\t' + QString(t).replace(u'\t', u' ').replace(QStringLiteral("\r\n"), QStringLiteral(" ")) +
            QStringLiteral("\r\n"));
    }
    bool ok() const { return ok_; }

private:
    // The write stands first in the condition, so it is tried even after an earlier failure, while
    // ok_ stays false once it has become false.
    void put(const QString& s) { ok_ = f_.write(QByteArray::fromStdString(xb::utf8ToCp1252(s.toStdString()))) && ok_; }
    AtomicFile& f_;
    bool ok_ = true;
};

class RtfSink : public Sink {
public:
    // Opens the outermost group, which finish() must close after the last content. The header
    // names code page 1252, which the \'hh escapes made by esc() rely on. Font sizes are in half
    // points, so \fs20 is 10 points.
    explicit RtfSink(AtomicFile& f) : f_(f) {
        put("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}}\\fs20\r\n");
    }
    void finish() { put("}\r\n"); }
    void title(const QString& t) override { put("{\\b\\fs28 " + esc(t) + "}\\par\\par\r\n"); }
    void heading(const QString& t) override { put("{\\b\\fs26 " + esc(t) + "}\\par\r\n"); }
    void caption(const QString& t) override { put("\\par{\\b " + esc(t) + "}\\par\r\n"); }
    void field(const QString& c, const QString& v) override { put("{\\b " + esc(c) + ":} " + esc(v) + "\\par\r\n"); }
    void paragraph(const QString& t) override { put(esc(t) + "\\par\r\n"); }
    void image(const Link& l) override {
        if (!usableImage(l.file)) return;
        // Shrinks to at most 400 x 300 pixels before any turning. At 15 twips a pixel, a width of
        // 400 gives a \picwgoal of 6000, a little over 4 inches.
        const QImage img = decodeImage(l.file, QSize(400, 300));
        if (img.isNull()) return;
        // Whatever the source format, the picture is encoded again as PNG and written as hex
        // digits, matching the \pngblip mark.
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        // Shown at 1/15 mm a pixel (twips: 1440 an inch, pictures at 96 dpi).
        put("{\\pict\\pngblip\\picw" + QByteArray::number(img.width()) + "\\pich" + QByteArray::number(img.height()) +
            "\\picwgoal" + QByteArray::number(img.width() * 15) + "\\pichgoal" + QByteArray::number(img.height() * 15) +
            "\r\n" + png.toHex() + "}\\par\r\n");
    }
    void separator() override { put("\\page\r\n"); }
    void tableRow(const QStringList& cells, bool bold) override {
        QByteArray row = "\\trowd\\trgaph60";
        // \cellx names the right edge of a cell in twips, so the widths add up: four columns of
        // 3250 end at 3250, 6500, 9750 and 13000. The minimum of 1 avoids dividing by zero for a
        // row without cells.
        const int width = 13000 / std::max<qsizetype>(1, cells.size());
        for (int i = 0; i < cells.size(); ++i) row += "\\cellx" + QByteArray::number((i + 1) * width);
        row += "\r\n";
        for (const QString& c : cells)
            row += "\\pard\\intbl" + QByteArray(bold ? "{\\b " : "{") + esc(c) + "}\\cell\r\n";
        row += "\\row\r\n";
        put(row);
    }
    // \pard resets the paragraph first; otherwise the note would inherit the \intbl of the row
    // before it.
    void tableNote(const QString& t) override { put("\\pard " + esc(t) + "\\par\r\n"); }
    bool ok() const { return ok_; }

private:
    // Turns text into plain ASCII that RTF reads back as the same characters. Text from outside
    // must pass through here before put(), since a stray brace would open or close a group.
    static QByteArray esc(const QString& text) {
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QByteArray out;
        for (const QChar ch : t) {
            const char16_t c = ch.unicode();
            if (c == u'\\' || c == u'{' || c == u'}') {
                out += '\\';
                out += char(c);
            } else if (c == u'\n') {
                // The space ends the control word and is not shown; without it a following letter
                // would be read as part of the word.
                out += "\\line ";
            } else if (c == u'\t') {
                out += "\\tab ";
            } else if (c < 0x80) {
                out += char(c);
            } else {
                bool lossy = false;
                const std::string b = xb::utf8ToCp1252(QString(ch).toStdString(), &lossy);
                if (!lossy && b.size() == 1)
                    out += "\\'" + QByteArray::number(static_cast<unsigned char>(b[0]), 16).rightJustified(2, '0');
                else out += "\\u" + QByteArray::number(static_cast<qint16>(c)) + '?';
            }
        }
        return out;
    }
    // Takes finished RTF, so escaping is up to the caller. One failed write keeps ok_ false to the
    // end.
    void put(const QByteArray& b) { ok_ = f_.write(b) && ok_; }
    AtomicFile& f_;
    bool ok_ = true;
};

// Runs one sink over the whole layout. The file is committed only after the walk, the closing step
// and the checks for records and write errors.
template <class S>
Outcome writeWith(const Layout& l, Source& s, const Params& p, const QString& path) {
    AtomicFile file(path);
    if (!file.open()) return Outcome::failed('W', file.error());
    Outcome out;
    S sink(file);
    walk(l, s, p, sink, &out.caves);
    // Closes the group opened by the RtfSink constructor; it must come before the commit. The
    // plain text has nothing to close.
    if constexpr (std::is_same_v<S, RtfSink>) sink.finish();
    // Column captions may already have been written by now, so the file is aborted and not left
    // with a table without records.
    if (out.caves == 0) {
        file.abort();
        out.letter = 'E';
        out.message = QStringLiteral("No cave of the print selection was found.");
        return out;
    }
    // commit() is reached only when all writes went through; a failed write or a failed commit
    // both end in abort().
    if (!sink.ok() || !file.commit()) {
        file.abort();
        out.letter = 'W';
        out.message = QStringLiteral("The output file could not be written whole: ") + path;
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace

Outcome renderText(const Layout& l, Source& s, const Params& p, const QString& path) {
    return writeWith<TextSink>(l, s, p, path);
}

Outcome renderRtf(const Layout& l, Source& s, const Params& p, const QString& path) {
    return writeWith<RtfSink>(l, s, p, path);
}

}  // namespace report
