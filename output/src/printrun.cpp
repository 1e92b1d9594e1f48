/*
 * Runs one report through the report kit: it picks the layout, hands over parameters, folders and
 * destination, executes, and ends the report. The handle from chooseReport goes into the later kit
 * calls, and each exit after a successful choice passes through endReport. Failures are shown here
 * in message boxes; the caller gets whether the layout opened, the result and a status letter.
 */
#include "output/printrun.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdint>
#include <vector>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "report/kit.h"

namespace kv::output {

// Qt stacks override cursors, so each constructor needs its one destructor; as a local object it
// restores the cursor on early returns too.
Hourglass::Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
Hourglass::~Hourglass() { QApplication::restoreOverrideCursor(); }

ReportResult runReport(const ReportRun& run) {
    ReportResult out;
    report::Kit& kit = report::kit();
    const MYAPP* app = KELAPPOBJ();
    const int h = kit.chooseReport(QStringLiteral("Korvella"), QString(), 0, run.layout, int(run.layout.size()));
    if (h == 0) {
        KELERRORBOX(KELTXT(4075) + run.layout);
        return out;
    }
    out.opened = true;
    // The array counts from 0 and the report from 1: parm[0] becomes PARM1, parm[3] becomes PARM4.
    for (int i = 0; i < 4; ++i) kit.setUserParam(h, QStringLiteral("PARM%1").arg(i + 1), run.parm[i]);
    if (run.tableSettings && app) {
        // The text ERROR marks a failed path lookup; that setting is then left alone.
        if (const QString s = KELGETSHORTPATHNAME(app->GLOCDBFFILESPATH); s != u"ERROR")
            kit.setMasterTableName(h, s + QStringLiteral("CAPRINT.DBF"));
        if (const QString s = KELGETSHORTPATHNAME(app->GLOCDBFFILESPATH); s != u"ERROR")
            kit.setDataDir(h, u'\'' + s + u'\'');
        if (const QString s = KELGETSHORTPATHNAME(app->GLOCPROGRAMDIR); s != u"ERROR") kit.setImageDir(h, s);
    }
    kit.setDisplayErrors(h, 1);
    kit.setDisplayStatus(h, 1);
    kit.setIndexExtension(h, 5);
    kit.setWriteAllow(h, 1);
    switch (run.destination) {
        case ReportRun::Printer:
            kit.setPrinter(h, QStringLiteral("?"));
            kit.setOutputDest(h, QStringLiteral("P"));
            break;
        case ReportRun::Preview:
            kit.setPrinter(h, QStringLiteral("Default"));
            kit.setOutputDest(h, QStringLiteral("D"));
            break;
        case ReportRun::Pdf:
            // The report is already chosen here, so it must be ended before leaving.
            if (run.outputFile.isEmpty()) {
                KELERRORBOX(KELTXT(4232));
                kit.endReport(h);
                return out;
            }
            kit.setOutputDest(h, QStringLiteral(" "));
            kit.setPrinter(h, QStringLiteral("R&R PDF Export"));
            kit.setOutputFile(h, run.outputFile);
            break;
        case ReportRun::Text:
        case ReportRun::Rtf:
        case ReportRun::MailPdf:
            kit.setOutputDest(h, run.destination == ReportRun::Text  ? QStringLiteral("T")
                                 : run.destination == ReportRun::Rtf ? QStringLiteral("RTF")
                                                                     : QString());
            if (run.destination == ReportRun::MailPdf) kit.setPrinter(h, QStringLiteral("R&R PDF Export"));
            kit.setOutputFile(h, run.outputFile);
            break;
    }
    std::int32_t letter = 0, second = 0;
    std::vector<char> message(200, '\0');
    out.result = kit.execRuntime(h, 1, 1, &letter, &second, message.data(), int(message.size()));
    // Codes outside 1 to 127 become a question mark: 69 gives E, 200 gives ?.
    out.letter = letter > 0 && letter < 128 ? char(letter) : '?';
    if (out.result == 0 && out.letter != 'N')
        KELINFOBOX(QStringLiteral("Error-Returncode: ") + QChar(out.letter),
                   QStringLiteral(" MessageText: ") + QString::fromUtf8(message.data()).trimmed());
    // The success message waits for the file to exist on disk.
    if (out.result != 0 && run.destination == ReportRun::Pdf && !run.mail && QFileInfo(run.outputFile).isFile())
        KELINFOBOX(KELTXT(4234), KELTXT(4235) + run.outputFile);
    const int ended = kit.endReport(h);
    if (run.mail && ended == 0) KELERRORBOX(KELTXT(4077));
    return out;
}

}  // namespace kv::output
