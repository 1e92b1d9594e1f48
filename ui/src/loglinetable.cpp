#include "ui/loglinetable.h"

#include <QByteArray>

#include "winlib/codepage.h"

namespace ui {

bool LogLineTable::append(const QString& text, bool error) {
    lines_.push_back({text, error});
    return passes(lines_.back());
}

QByteArray LogLineTable::fileBytes() const {
    QByteArray out;
    QString chunk;
    for (const Line& l : lines_) {
        if (!passes(l)) continue;
        chunk += l.error ? QStringLiteral("ERR ") : QStringLiteral("    ");
        chunk += l.text;
        chunk += QStringLiteral("\r\n");
        // Converted in pieces, so the text is never held twice in full.
        if (chunk.size() > 1 << 16) out += winlib::toCp1252(chunk), chunk.clear();
    }
    out += winlib::toCp1252(chunk);
    return out;
}

}  // namespace ui
