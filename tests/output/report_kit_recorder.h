/*
 * Takes the place of the report runtime: each call is added to calls as one line of text and
 * answered from fields the test sets beforehand. A test makes the object first, lets a window run,
 * then compares calls, which shows order and arguments at once. The setters go through log and
 * answer 1; choosing, running and ending a report answer from handle, result and ended.
 */
#pragma once
// A report kit that records every call with its arguments and answers as told, for the windows'
// tests: the calls and their order are what the windows promise the runtime.
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>

#include "report/kit.h"

namespace reporttest {

class RecordingKit : public report::Kit {
public:
    // Installs itself here and takes itself out in the destructor, so the kit in place doesn't
    // outlive the object. With two alive, the first to go would leave none installed.
    RecordingKit() { report::setKit(this); }
    ~RecordingKit() override { report::setKit(nullptr); }
    // setKit is given this object's address, so a copy's destructor would take out the kit while
    // the first object still lived.
    RecordingKit(const RecordingKit&) = delete;
    RecordingKit& operator=(const RecordingKit&) = delete;

    QStringList calls;
    int handle = 7;  // chooseReport's answer (0: the layout did not open)
    int result = 1;  // execRuntime's
    char letter = 'N';
    QString message;
    int ended = 1;  // endReport's
    QString writeOnRun;  // a file execRuntime makes (the PDF "exists" afterwards)
    QByteArray writeBytes = "made";

    int chooseReport(const QString& app, const QString& library, int libraryLength, const QString& layout,
                     int layoutLength) override {
        // A null library is written as null, which tells it from an empty string:
        // chooseReport(Korvella,null,0,/d/a.RRW,8).
        calls << QStringLiteral("chooseReport(%1,%2,%3,%4,%5)")
                     .arg(app, library.isNull() ? QStringLiteral("null") : library)
                     .arg(libraryLength)
                     .arg(layout)
                     .arg(layoutLength);
        return handle;
    }
    int setUserParam(int h, const QString& name, const QString& value) override {
        return log(QStringLiteral("setUserParam"), h, name + u',' + value);
    }
    int setMasterTableName(int h, const QString& path) override {
        return log(QStringLiteral("setMasterTableName"), h, path);
    }
    int setDataDir(int h, const QString& folder) override { return log(QStringLiteral("setDataDir"), h, folder); }
    int setImageDir(int h, const QString& folder) override { return log(QStringLiteral("setImageDir"), h, folder); }
    int setDisplayErrors(int h, int on) override {
        return log(QStringLiteral("setDisplayErrors"), h, QString::number(on));
    }
    int setDisplayStatus(int h, int on) override {
        return log(QStringLiteral("setDisplayStatus"), h, QString::number(on));
    }
    int setIndexExtension(int h, int code) override {
        return log(QStringLiteral("setIndexExtension"), h, QString::number(code));
    }
    int setWriteAllow(int h, int on) override { return log(QStringLiteral("setWriteAllow"), h, QString::number(on)); }
    int setPrinter(int h, const QString& printer) override { return log(QStringLiteral("setPrinter"), h, printer); }
    int setOutputDest(int h, const QString& dest) override { return log(QStringLiteral("setOutputDest"), h, dest); }
    int setOutputFile(int h, const QString& path) override { return log(QStringLiteral("setOutputFile"), h, path); }
    int execRuntime(int h, int wait, int show, std::int32_t* errorLetter, std::int32_t* second, char* buffer,
                    int size) override {
        calls << QStringLiteral("execRuntime(%1,%2,%3,%4)").arg(h).arg(wait).arg(show).arg(size);
        if (!writeOnRun.isEmpty()) {
            QFile f(writeOnRun);
            if (f.open(QIODevice::WriteOnly)) f.write(writeBytes);
        }
        *errorLetter = letter;
        *second = 0;
        // Keeps one byte for the closing zero: a size of 200 takes at most 199 bytes of UTF-8. The
        // size must be at least 1.
        const QByteArray m = message.toUtf8().left(size - 1);
        std::memcpy(buffer, m.constData(), std::size_t(m.size()));
        buffer[m.size()] = '\0';
        return result;
    }
    int endReport(int h) override {
        calls << QStringLiteral("endReport(%1)").arg(h);
        return ended;
    }

private:
    // Puts the handle before the arguments, as in setUserParam(7,PARM2,0), and answers 1 whatever
    // the handle.
    int log(const QString& name, int h, const QString& args) {
        calls << QStringLiteral("%1(%2,%3)").arg(name).arg(h).arg(args);
        return 1;
    }
};

}  // namespace reporttest
