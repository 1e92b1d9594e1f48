// Build step: lays out every picture of the manifest as NAME.png in the output folder and writes the
// resource file that lists them. Stops with the manifest line when a source is missing, has another
// size or a strip lacks a piece, so a broken picture set never reaches the program.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRegularExpression>
#include <QSize>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// One picture asked for by the manifest. The name is the key under which other entries refer to
// it, held in upper case; the source text stays unparsed until the picture is made. The line
// number travels along so that a failure found much later still points at its place in the
// manifest.
struct Entry {
    int line = 0;
    QString name;
    QSize size;
    QString source;
};

// Callers count on this not returning: after a failed check they go straight on to use the index
// or image they have just tested.
[[noreturn]] void fail(const QString& manifest, const Entry& e, const QString& why) {
    std::fprintf(stderr, "%s:%d: picture %s: %s\n", qPrintable(manifest), e.line, qPrintable(e.name), qPrintable(why));
    std::exit(1);
}

// The disabled look: grey, and lighter, the shape (alpha) kept.
QImage greyed(const QImage& source) {
    // The loop reads each pixel as a plain, not premultiplied QRgb, so the image is brought to
    // that format first, whatever the source file held.
    QImage out = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Grey values 0 to 255 are squeezed into 110 to 255: black gives 110, 128 gives 110 +
            // 72 = 182, white stays 255. Alpha drops to three quarters, so 255 becomes 191 while 0
            // stays 0.
            const int g = 110 + qGray(line[x]) * 145 / 255;
            line[x] = qRgba(g, g, g, qAlpha(line[x]) * 3 / 4);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: kvpictures MANIFEST OWN_FOLDER TANGO_FOLDER OUT_FOLDER\n");
        return 2;
    }
    const QString manifest = QString::fromLocal8Bit(argv[1]);
    const QDir own(QString::fromLocal8Bit(argv[2]));
    const QDir tango(QString::fromLocal8Bit(argv[3]));
    const QDir out(QString::fromLocal8Bit(argv[4]));
    QDir().mkpath(out.path());

    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot read\n", qPrintable(manifest));
        return 1;
    }
    QList<Entry> entries;
    QHash<QString, int> byName;
    const QRegularExpression sizeRx(QStringLiteral("^(\\d+)x(\\d+)$"));
    QTextStream in(&file);
    for (int n = 1; !in.atEnd(); ++n) {
        const QString text = in.readLine().trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = text.split(QRegularExpression(QStringLiteral("\\s+")));
        Entry e;
        e.line = n;
        e.name = f.value(0).toUpper();
        const auto m = sizeRx.match(f.value(1));
        // value() gives an empty string for a missing field, so short lines get this far and fail
        // here. A fourth word fails as well, hence a source cannot contain blanks.
        if (f.size() != 3 || !m.hasMatch()) fail(manifest, e, QStringLiteral("expected NAME WxH SOURCE"));
        e.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        e.source = f.value(2);
        if (byName.contains(e.name)) fail(manifest, e, QStringLiteral("named twice"));
        // The size before the append is the index the entry is about to get: 0 for the first one.
        byName.insert(e.name, int(entries.size()));
        entries.append(e);
    }

    QHash<QString, QImage> made;
    // Entries are made in order of need: grey: and strip refer to others.
    std::function<QImage(const Entry&)> make = [&](const Entry& e) -> QImage {
        // Each finished picture is kept by name, so one that several entries refer to is built
        // once.
        if (made.contains(e.name)) return made.value(e.name);
        QImage img;
        const QString kind = e.source.section(QLatin1Char(':'), 0, 0);
        // Everything after the first colon is the argument, further colons included. A source
        // without a colon has an empty argument.
        const QString arg = e.source.section(QLatin1Char(':'), 1);
        auto load = [&](const QString& path) {
            if (!QFileInfo::exists(path)) fail(manifest, e, QStringLiteral("missing source ") + path);
            QImage loaded(path);
            if (loaded.isNull()) fail(manifest, e, QStringLiteral("unreadable source ") + path);
            return loaded;
        };
        if (kind == QLatin1String("tango")) {
            // A 16x16 entry with the argument actions/go is read from 16x16/actions/go.png in the
            // tango folder.
            img =
                load(tango.filePath(QStringLiteral("%1x%2/%3.png").arg(e.size.width()).arg(e.size.height()).arg(arg)));
        } else if (kind == QLatin1String("tango-anim")) {
            img = load(tango.filePath(QStringLiteral("32x32/animations/%1.png").arg(arg)));
        } else if (kind == QLatin1String("own")) {
            img = load(own.filePath(arg));
        } else if (kind == QLatin1String("grey")) {
            const int i = byName.value(arg.toUpper(), -1);
            if (i < 0) fail(manifest, e, QStringLiteral("missing source entry ") + arg);
            img = greyed(make(entries[i]));
        } else if (e.source == QLatin1String("strip")) {
            img = QImage(e.size, QImage::Format_ARGB32);
            img.fill(Qt::transparent);
            QPainter p(&img);
            int x = 0;
            // Pieces are numbered from 01 and laid side by side until the strip is full: a strip
            // 96 wide with pieces of 32 takes .01, .02 and .03 and asks for no fourth.
            for (int piece = 1; x < e.size.width(); ++piece) {
                const QString pieceName = QStringLiteral("%1.%2").arg(e.name).arg(piece, 2, 10, QLatin1Char('0'));
                const int i = byName.value(pieceName, -1);
                if (i < 0) fail(manifest, e, QStringLiteral("missing piece ") + pieceName);
                const QImage part = make(entries[i]);
                p.drawImage(x, 0, part);
                x += part.width();
            }
        } else {
            fail(manifest, e, QStringLiteral("unknown source ") + e.source);
        }
        // Holds for referred entries too, so a grey picture must have the same size as the one it
        // is made from.
        if (img.size() != e.size)
            fail(manifest, e, QStringLiteral("source %1 is %2x%3").arg(e.source).arg(img.width()).arg(img.height()));
        made.insert(e.name, img);
        return img;
    };

    QString qrc;
    QTextStream q(&qrc);
    q << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/pictures\">\n";
    for (const Entry& e : entries) {
        // Made before the test for a piece, so a piece that no strip uses still has its source and
        // size checked.
        const QImage img = make(e);
        if (e.name.contains(QLatin1Char('.'))) continue;  // a strip's piece: only inside its strip
        const QString fileName = e.name + QStringLiteral(".png");
        if (!img.save(out.filePath(fileName), "PNG")) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(out.filePath(fileName)));
            return 1;
        }
        q << "  <file>" << fileName << "</file>\n";
    }
    q << "</qresource>\n</RCC>\n";
    q.flush();
    QFile qrcFile(out.filePath(QStringLiteral("kvpictures.qrc")));
    if (!qrcFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        qrcFile.write(qrc.toUtf8()) != qrc.toUtf8().size()) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(qrcFile.fileName()));
        return 1;
    }
    return 0;
}
