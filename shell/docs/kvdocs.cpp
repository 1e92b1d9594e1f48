// Makes what ships beside the program for the help, at build time:
//   kvdocs pictures OUTDIR        the start picture, the survey picture and the logo (JPEG)
//   kvdocs text IN OUT            UTF-8 text with LF -> Windows-1252 with CR LF
//   kvdocs pdf IN OUT             a manual as PDF from our own light markup (see data/docs/README)
// Runs on the offscreen platform; the PDF text is DejaVu Sans, unshaped so text tools read words.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

#include "winlib/codepage.h"

namespace {

// Returns the exit status, so that callers can write "return fail(...)".
int fail(const QString& message) {
    std::fprintf(stderr, "kvdocs: %s\n", qPrintable(message));
    return 1;
}

bool readUtf8(const QString& path, QString* text) {
    QFile f(path);
    // False means only that the file could not be opened. Bytes that are no valid UTF-8 become
    // U+FFFD, which has no place in Windows-1252.
    if (!f.open(QIODevice::ReadOnly)) return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QFile buffers, so a full disk may show only in flush(); without it the failure would be lost
    // in the destructor. The old contents are gone once open() has succeeded.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// ---- pictures ----

QFont pictureFont(int pixels, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    // Pixels rather than points, because the text boxes of the pictures are laid out in pixels and
    // must not depend on the screen's resolution.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A karst plateau at dusk with a cave entrance in a limestone cliff.
QImage startPicture() {
    // A new QImage holds undefined pixels; the sky fill below covers all of them. The scene is
    // then painted from back to front, so the order of the blocks decides what hides what.
    QImage img(828, 597, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at y = 360 and its last colour goes on below; the hills and the cliff
    // cover most of that.
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(28, 58, 110));
    sky.setColorAt(1, QColor(236, 170, 96));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 124, 140));
    QPainterPath far;
    far.moveTo(0, 330);
    far.cubicTo(120, 250, 220, 300, 320, 260);
    far.cubicTo(420, 220, 560, 300, 828, 240);
    // The ridge line is led down to both lower corners, so that the fill reaches the bottom edge.
    // The cliff does the same.
    far.lineTo(828, 597);
    far.lineTo(0, 597);
    p.drawPath(far);
    // The cliff, in bands of limestone.
    QPainterPath cliff;
    cliff.moveTo(0, 380);
    cliff.cubicTo(200, 330, 330, 360, 470, 320);
    cliff.cubicTo(600, 290, 720, 350, 828, 330);
    cliff.lineTo(828, 597);
    cliff.lineTo(0, 597);
    p.setBrush(QColor(196, 188, 166));
    p.drawPath(cliff);
    p.setPen(QPen(QColor(160, 150, 128), 3));
    // Draws five bands, at 400, 434, 468, 502 and 536 on the left edge, each 20 pixels higher on
    // the right.
    for (int y = 400; y < 560; y += 34) p.drawLine(0, y, 828, y - 20);
    // The entrance.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 16, 14));
    QPainterPath entrance;
    entrance.moveTo(330, 560);
    entrance.cubicTo(330, 420, 380, 390, 420, 390);
    entrance.cubicTo(470, 390, 520, 430, 520, 560);
    entrance.closeSubpath();
    p.drawPath(entrance);
    // A doline and grass.
    p.setBrush(QColor(86, 122, 62));
    // The strip fills the last 37 rows, 560 to 597, and starts where the entrance ends, which puts
    // the cave's foot on the ground. The ellipse comes later because it lies on the strip.
    p.drawRect(0, 560, 828, 37);
    p.setBrush(QColor(60, 90, 44));
    p.drawEllipse(QPointF(680, 575), 90, 18);
    // Text is drawn with the pen, which was switched off for the shapes above; without a new one
    // the titles would not appear.
    p.setPen(QColor(255, 250, 235));
    p.setFont(pictureFont(64, true));
    p.drawText(QRect(0, 40, 828, 90), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Korvella"));
    p.setFont(pictureFont(26, false));
    p.drawText(QRect(0, 125, 828, 40), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("The Explorer's Cave Database"));
    return img;
}

// A cave plan as a survey sketch: stations, legs, walls, north arrow and scale.
QImage surveyPicture() {
    QImage img(300, 364, QImage::Format_RGB32);
    // Needed because the pixels of a new QImage are undefined and the sketch leaves most of the
    // sheet open.
    img.fill(QColor(252, 249, 238));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF stations[] = {{40, 320}, {80, 270}, {70, 210}, {130, 180}, {170, 120}, {230, 100}, {250, 50}};
    QPainterPath left, right;
    for (std::size_t i = 0; i < std::size(stations); ++i) {
        const QPointF s = stations[i];
        const QPointF l = s + QPointF(-18 - 6 * (i % 2), -6), r = s + QPointF(18 + 8 * (i % 3), 6);
        // The first station has to start the paths with moveTo; a lineTo on an empty path would
        // draw from the corner (0, 0).
        if (i == 0) {
            left.moveTo(l);
            right.moveTo(r);
        } else {
            left.lineTo(l);
            right.lineTo(r);
        }
    }
    p.setPen(QPen(QColor(90, 60, 30), 3));
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(200, 30, 30), 2));
    // Starts at 1, since each leg joins a station to the one before it: seven stations give six
    // legs.
    for (std::size_t i = 1; i < std::size(stations); ++i) p.drawLine(stations[i - 1], stations[i]);
    // The brush is set only after the walls are drawn. Set earlier, it would fill the open wall
    // paths instead of leaving them as lines. The dots come after the legs and cover their joints.
    p.setBrush(QColor(200, 30, 30));
    for (const QPointF& s : stations) p.drawEllipse(s, 4, 4);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(40, 80), QPointF(40, 30));
    p.drawLine(QPointF(40, 30), QPointF(32, 44));
    p.drawLine(QPointF(40, 30), QPointF(48, 44));
    p.setFont(pictureFont(18, true));
    // A point given to drawText is the baseline, so the letter stands just below the arrow's
    // shaft, which ends at y = 80.
    p.drawText(QPointF(33, 100), QStringLiteral("N"));
    // The bar is 100 pixels long and is labelled 20 m, so 5 pixels stand for a metre.
    p.drawLine(QPointF(160, 340), QPointF(260, 340));
    p.setFont(pictureFont(14, false));
    p.drawText(QPointF(190, 332), QStringLiteral("20 m"));
    return img;
}

// The logo: a cave entrance in a ring, with the name below.
QImage logoPicture() {
    QImage img(290, 350, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 0, 0), 14));
    p.setBrush(QColor(232, 222, 196));
    // The pen of 14 is centred on the radius of 115, so the ring reaches from 108 to 122. Its
    // lower edge is at 135 + 122 = 257, just above the text box that starts at 262.
    p.drawEllipse(QPointF(145, 135), 115, 115);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 26, 22));
    QPainterPath arch;
    // The arch's lower corners lie 60 across and 80 down from the ring's centre, a distance of
    // 100, which keeps them inside the inner edge at 108.
    arch.moveTo(85, 215);
    arch.cubicTo(85, 110, 115, 70, 145, 70);
    arch.cubicTo(175, 70, 205, 110, 205, 215);
    arch.closeSubpath();
    p.drawPath(arch);
    p.setBrush(QColor(255, 214, 90));
    p.drawEllipse(QPointF(145, 180), 10, 10);
    p.setPen(QColor(128, 0, 0));
    p.setFont(pictureFont(48, true));
    p.drawText(QRect(0, 262, 290, 80), Qt::AlignCenter, QStringLiteral("KV"));
    return img;
}

int pictures(const QString& folder) {
    // All three pictures are drawn before the first is saved. The first failed save ends the run
    // and leaves the earlier files in place. The folder must exist, as save() does not create it.
    const std::pair<const char*, QImage> all[] = {
        {"SPLASH.JPG", startPicture()}, {"CaveSurvey.JPG", surveyPicture()}, {"KorvellaLogo.JPG", logoPicture()}};
    for (const auto& [name, img] : all) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        if (!img.save(path, "JPEG", 90)) return fail(QStringLiteral("cannot write ") + path);
    }
    return 0;
}

// ---- release notes ----

int text(const QString& in, const QString& out) {
    QString body;
    if (!readUtf8(in, &body)) return fail(QStringLiteral("cannot read ") + in);
    // CRs go first, so that input with CR LF does not end up with CR CR LF: "a\r\nb" becomes
    // "a\nb" here and "a\r\nb" again below.
    body.remove(u'\r');
    bool lossy = false;
    const QByteArray bytes = winlib::toCp1252(body.replace(u'\n', QStringLiteral("\r\n")), &lossy);
    // Tested before the output is opened, so a refused text leaves an existing file as it was.
    if (lossy) return fail(in + QStringLiteral(": a character outside Windows-1252"));
    return writeBytes(out, bytes) ? 0 : fail(QStringLiteral("cannot write ") + out);
}

// ---- manuals ----

// "# " title, "## " section, "### " subsection, "- " list item, a blank line ends a paragraph.
QString manualHtml(const QString& source, QString* title) {
    // Works line by line with two pieces of state: the paragraph gathered so far, still unescaped,
    // and whether a list is open. No paragraph is gathered while a list is open, because text
    // lines then go into the last item.
    QString html;
    QString paragraph;
    bool inList = false;
    auto flush = [&] {
        if (!paragraph.isEmpty()) html += QStringLiteral("<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>\n");
        paragraph.clear();
    };
    auto endList = [&] {
        if (inList) html += QStringLiteral("</ul>\n");
        inList = false;
    };
    // remove() changes the string it is called on, hence the copy of source.
    const QStringList lines = QString(source).remove(u'\r').split(u'\n');
    for (const QString& raw : lines) {
        // Indentation does not count, so an indented "- " is an item as well. A marker with
        // nothing behind it loses its blank here and is treated as text.
        const QString line = raw.trimmed();
        // skip is the length of the marker with its blank: "## Maps" comes as heading(2, 3) and
        // leaves "Maps". Paragraph and list are closed first, so the heading lands after them.
        auto heading = [&](int level, int skip) {
            flush();
            endList();
            const QString t = line.mid(skip).trimmed();
            // Only the first "# " heading becomes the document title; without one the title stays
            // empty.
            if (level == 1 && title->isEmpty()) *title = t;
            // The level is filled in first and the text last, so a "%1" inside a heading is not
            // taken for a place marker.
            html += QStringLiteral("<h%1>%2</h%1>\n").arg(level).arg(t.toHtmlEscaped());
        };
        if (line.startsWith(QLatin1String("### "))) heading(3, 4);
        else if (line.startsWith(QLatin1String("## "))) heading(2, 3);
        else if (line.startsWith(QLatin1String("# "))) heading(1, 2);
        else if (line.startsWith(QLatin1String("- "))) {
            // A paragraph may run straight into a list; it has to be put out before the list
            // opens.
            flush();
            if (!inList) html += QStringLiteral("<ul>\n");
            inList = true;
            html += QStringLiteral("<li>") + line.mid(2).toHtmlEscaped() + QStringLiteral("</li>\n");
        } else if (line.isEmpty()) {
            // A blank line ends the list too, so items after it start a new one.
            flush();
            endList();
        } else {
            // The text is put in before the last closing tag: "rope" followed by a line "and lamp"
            // gives one item "rope and lamp". Item text is escaped, so the tag found is a real
            // one.
            if (inList && paragraph.isEmpty()) {
                // A continued list item.
                html.insert(html.lastIndexOf(QLatin1String("</li>")), u' ' + line.toHtmlEscaped());
                continue;
            }
            paragraph += (paragraph.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        }
    }
    // The last paragraph or list may end with the file, without a blank line after it.
    flush();
    endList();
    return html;
}

int pdf(const QString& in, const QString& out) {
    QString source;
    if (!readUtf8(in, &source)) return fail(QStringLiteral("cannot read ") + in);
    QString title;
    const QString html = manualHtml(source, &title);

    QPdfWriter writer(out);
    // Title, resolution and page layout must be set before print() starts to paint.
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Korvella"));
    writer.setResolution(300);
    // QTextDocument::print sets its own margins of two centimetres.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(11);
    // Without shaping no ligatures are made, so text tools read "file" rather than a glyph.
    font.setStyleStrategy(QFont::PreferNoShaping);
    QTextDocument doc;
    doc.setDefaultFont(font);
    // The style sheet applies only to HTML set after it, so it must stay before setHtml. The font
    // likewise is in place before the text is laid out.
    doc.setDefaultStyleSheet(QStringLiteral("h1 { color: #800000; } h2 { color: #800000; } p { margin-bottom: 6px; }"));
    doc.setHtml(html);
    doc.print(&writer);
    // print() returns no result, so the file's size is looked at instead; a missing file counts as
    // 0.
    QFile check(out);
    return check.size() > 0 ? 0 : fail(QStringLiteral("cannot write ") + out);
}

}  // namespace

int main(int argc, char** argv) {
    // QGuiApplication picks its platform when it is constructed, so this must come first. A
    // platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program, so "pictures OUTDIR" makes three. A wrong count or an unknown word
    // falls through to the usage line and status 1.
    if (args.size() == 3 && args[1] == QLatin1String("pictures")) return pictures(args[2]);
    if (args.size() == 4 && args[1] == QLatin1String("text")) return text(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("pdf")) return pdf(args[2], args[3]);
    return fail(QStringLiteral("usage: kvdocs pictures OUTDIR | text IN OUT | pdf IN OUT"));
}
