#pragma once
// A source the tests fill, and the peers that read back what the runtime wrote (a missing peer fails).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

#include "report/source.h"

namespace reportmodel {

// Records in order; counts what was read since the last rewind, so a test sees when a cave is read.
struct Model : report::Source {
    std::vector<report::Record> records;
    QHash<int, QString> captions;
    report::RunSettings seen;
    QString openError;  // not empty: open fails with it
    int pos = 0, reads = 0, opens = 0;

    bool open(const report::RunSettings& s, QString* error) override {
        seen = s;
        ++opens;
        if (!openError.isEmpty()) {
            *error = openError;
            return false;
        }
        return true;
    }
    int count() const override { return int(records.size()); }
    bool next(report::Record* r) override {
        if (pos >= int(records.size())) return false;
        *r = records[std::size_t(pos++)];
        ++reads;
        return true;
    }
    void rewind() override {
        pos = 0;
        reads = 0;
    }
    QString caption(int n) const override { return captions.value(n, QStringLiteral("Caption%1").arg(n)); }
};

// The kit makes its own source each run: one that reads through the test's model.
struct Through : report::Source {
    Model& m;
    explicit Through(Model& model) : m(model) {}
    bool open(const report::RunSettings& s, QString* e) override {
        m.rewind();
        return m.open(s, e);
    }
    int count() const override { return m.count(); }
    bool next(report::Record* r) override { return m.next(r); }
    void rewind() override { m.rewind(); }
    QString caption(int n) const override { return m.caption(n); }
};

inline QByteArray peer(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << program.toStdString() << " is missing (poppler-utils)";
        return {};
    }
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

struct PdfInfo {
    int pages = -1;
    double width = 0, height = 0;  // points
};

inline PdfInfo pdfInfo(const QString& pdf) {
    const QString info = QString::fromUtf8(peer(QStringLiteral("pdfinfo"), {pdf}));
    PdfInfo out;
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    if (pages.hasMatch()) out.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    if (size.hasMatch()) {
        out.width = size.captured(1).toDouble();
        out.height = size.captured(2).toDouble();
    }
    return out;
}

// The text of each page, as pdftotext lays it out.
inline QStringList pdfPages(const QString& pdf) {
    QStringList pages =
        QString::fromUtf8(peer(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}))
            .split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

inline QString squeezed(QString s) {
    return s.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")).trimmed();
}

}  // namespace reportmodel
