/*
 * Turns the kit's handle-based calls into one run of the renderer. chooseReport parses the layout
 * into a Job and returns its handle, the setters fill that Job, execRuntime opens the data source
 * and sends the pages to a PDF, text or RTF file, a printer or a preview, and endReport drops the
 * Job. The renderer's Outcome travels back through run to execRuntime, which translates it into
 * the caller's cells. kit() gives the Runtime unless setKit has put another kit in force.
 */
#include "report/kit.h"

#include <QApplication>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

#include <cstring>
#include <map>

#include "report/render.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"
#include "writershared.h"

namespace report {

namespace {

constexpr int kMessageMax = 200;

struct Job {
    QString layoutPath;
    Layout layout;
    QHash<QString, QString> params;
    QString master, dataDir, imageDir, printer, dest, outputFile;
    bool displayErrors = false, displayStatus = false, writeAllow = true;
};

// The status window: the page being rendered, with a Cancel that stops the run.
class Status {
public:
    // Without a QApplication no dialog is made, as widgets need one; page then lets the run go on.
    explicit Status(bool on) {
        if (!on || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        dialog_ = std::make_unique<QProgressDialog>();
        dialog_->setWindowTitle(QStringLiteral("Korvella"));
        dialog_->setLabelText(QStringLiteral("Page 1"));
        dialog_->setRange(0, 0);
        dialog_->setMinimumDuration(500);
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setAccessibleName(QStringLiteral("Report status"));
    }
    bool page(int n) {
        if (!dialog_) return true;
        dialog_->setLabelText(QStringLiteral("Page %1").arg(n));
        dialog_->setValue(0);
        // Rendering holds this thread, so a click on Cancel is seen here, between pages.
        QCoreApplication::processEvents();
        return !dialog_->wasCanceled();
    }
    PageProgress progress() {
        // The callback keeps this pointer: the Status must outlive the rendering, as the named
        // locals in run do.
        return [this](int n) { return page(n); };
    }

private:
    std::unique_ptr<QProgressDialog> dialog_;
};

class Runtime : public Kit {
public:
    int chooseReport(const QString&, const QString&, int, const QString& layout, int) override {
        Job job;
        job.layoutPath = layout;
        QString error;
        // A layout that cannot be used gives 0; handles start at 1, so 0 never stands for a job.
        if (!readLayout(layout, &job.layout, &error)) return 0;
        const int handle = next_++;
        jobs_[handle] = std::move(job);
        return handle;
    }
    int setUserParam(int h, const QString& name, const QString& value) override {
        // Names are normalised because run and settingsOf look up "PARM1" to "PARM4" exactly.
        return with(h, [&](Job& j) { j.params[name.trimmed().toUpper()] = value; });
    }
    int setMasterTableName(int h, const QString& path) override {
        return with(h, [&](Job& j) { j.master = path; });
    }
    int setDataDir(int h, const QString& folder) override {
        return with(h, [&](Job& j) { j.dataDir = unquoted(folder); });
    }
    int setImageDir(int h, const QString& folder) override {
        return with(h, [&](Job& j) { j.imageDir = unquoted(folder); });
    }
    int setDisplayErrors(int h, int on) override {
        return with(h, [&](Job& j) { j.displayErrors = on != 0; });
    }
    int setDisplayStatus(int h, int on) override {
        return with(h, [&](Job& j) { j.displayStatus = on != 0; });
    }
    // Our tables carry CDX bags; the kit's extension code is taken and ignored.
    int setIndexExtension(int h, int) override {
        return with(h, [](Job&) {});
    }
    int setWriteAllow(int h, int on) override {
        return with(h, [&](Job& j) { j.writeAllow = on != 0; });
    }
    int setPrinter(int h, const QString& printer) override {
        return with(h, [&](Job& j) { j.printer = printer; });
    }
    int setOutputDest(int h, const QString& dest) override {
        return with(h, [&](Job& j) { j.dest = dest.trimmed().toUpper(); });
    }
    int setOutputFile(int h, const QString& path) override {
        return with(h, [&](Job& j) { j.outputFile = path; });
    }
    int execRuntime(int h, int, int, std::int32_t* letter, std::int32_t* second, char* message,
                    int messageSize) override {
        Outcome out;
        const auto it = jobs_.find(h);
        if (it == jobs_.end()) {
            out.letter = 'F';
            out.message = QStringLiteral("No report is open.");
        } else {
            // run holds a reference into jobs_, so the handle must stay open until it returns. A
            // cancel comes back as 'N' and raises no box, even with displayErrors on.
            out = run(it->second);
            if (!out.ok && out.letter != 'N' && it->second.displayErrors) {
                winlib::BoxRequest box;
                box.caption = QStringLiteral("Report");
                box.text = out.message;
                box.icon = winlib::BoxIcon::Error;
                winlib::messageBox(box);
            }
        }
        // 'N' stands for success and for a cancel alike; the return value, 1 or 0, tells them
        // apart.
        if (letter) *letter = out.ok ? 'N' : out.letter;
        if (second) *second = out.pages;
        if (message && messageSize > 0) {
            QByteArray text = out.message.toUtf8();
            // One byte is kept for the zero: a 250-byte text in a 200-byte buffer starts at n =
            // 199. If bytes 198 and 199 form one character, byte 199 is a continuation byte, so n
            // drops to 198 and the character is left out whole.
            int n = std::min<int>(int(text.size()), std::min(messageSize, kMessageMax) - 1);
            // Never half a character.
            while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
            std::memcpy(message, text.constData(), std::size_t(n));
            message[n] = '\0';
        }
        return out.ok ? 1 : 0;
    }
    int endReport(int h) override { return jobs_.erase(h) ? 1 : 0; }

private:
    template <class F>
    int with(int h, F f) {
        const auto it = jobs_.find(h);
        if (it == jobs_.end()) return 0;
        f(it->second);
        return 1;
    }
    static QString unquoted(QString s) {
        s = s.trimmed();
        // Takes off one matching pair: "'/data'" becomes /data, while a lone quote fails the size
        // test and stays.
        if (s.size() >= 2 && ((s.startsWith(u'\'') && s.endsWith(u'\'')) || (s.startsWith(u'"') && s.endsWith(u'"'))))
            s = s.mid(1, s.size() - 2);
        return s;
    }

    // The folders not passed come from RRW.INI in the program folder (PARM3).
    RunSettings settingsOf(const Job& j) {
        RunSettings s;
        s.programDir = j.params.value(QStringLiteral("PARM3"));
        s.language = j.params.value(QStringLiteral("PARM4"));
        s.dataDir = j.dataDir;
        s.imageDir = j.imageDir;
        s.masterTable = j.master;
        if (s.dataDir.isEmpty() || s.imageDir.isEmpty()) {
            // The name is appended directly, so PARM3 has to end with a slash for the file to be
            // found in that folder.
            winlib::IniFile ini(s.programDir + QStringLiteral("RRW.INI"));
            if (s.dataDir.isEmpty()) s.dataDir = ini.readString(QStringLiteral("Defaults"), QStringLiteral("DataDir"));
            if (s.imageDir.isEmpty()) s.imageDir = ini.readString(QStringLiteral("Defaults"), QStringLiteral("ImgDir"));
        }
        if (!s.dataDir.isEmpty() && !s.dataDir.endsWith(u'/')) s.dataDir += u'/';
        if (s.masterTable.isEmpty() && !s.dataDir.isEmpty()) s.masterTable = s.dataDir + QStringLiteral("CAPRINT.DBF");
        return s;
    }

    // The source is opened and counted before the destination is looked at, so 'F' and 'E' win
    // over a missing output path or an unknown destination, and no print dialog opens for an empty
    // selection.
    Outcome run(const Job& j) {
        Params params;
        for (int i = 0; i < 4; ++i) params.parm[i] = j.params.value(QStringLiteral("PARM%1").arg(i + 1));
        std::unique_ptr<Source> source = makeSource();
        if (!source) return Outcome::failed('F', QStringLiteral("No data source is registered."));
        QString error;
        if (!source->open(settingsOf(j), &error)) return Outcome::failed('F', error);
        if (source->count() == 0) return Outcome::failed('E', QStringLiteral("The print selection is empty."));
        const QString dest = j.dest;
        // An empty destination means PDF only with this exact printer name; with another name it
        // falls through to the unknown destination at the end.
        const bool pdf = (dest.isEmpty()) && j.printer == u"R&R PDF Export";
        if (pdf || dest == u"T" || dest == u"RTF") {
            const QString path = j.outputFile.trimmed();
            if (path.isEmpty()) return Outcome::failed('W', QStringLiteral("No output file was named."));
            if (!j.writeAllow && QFileInfo::exists(path))
                return Outcome::failed('W', QStringLiteral("The output file exists: ") + path);
            if (dest == u"T") return renderText(j.layout, *source, params, path);
            if (dest == u"RTF") return renderRtf(j.layout, *source, params, path);
            Status status(j.displayStatus);
            return renderPdf(j.layout, *source, params, path, status.progress());
        }
        if (dest == u"P" || dest == u"D") {
            QPrinter printer(QPrinter::HighResolution);
            printer.setPageLayout(pageLayoutOf(j.layout));
            printer.setDocName(params.parm[0].trimmed().isEmpty() ? QStringLiteral("Korvella")
                                                                  : params.parm[0].trimmed());
            if (dest == u"P") {
                QPrintDialog dialog(&printer, QApplication::activeWindow());
                if (winlib::execDialog(dialog) != QDialog::Accepted)
                    return Outcome::failed('N', QStringLiteral("Cancelled."));
                if (!printer.isValid()) return Outcome::failed('P', QStringLiteral("The printer cannot be used."));
                Status status(j.displayStatus);
                Outcome o = renderPages(j.layout, *source, params, printer, status.progress());
                if (!o.ok && o.letter == 'P') o.message = QStringLiteral("The printer cannot be used.");
                return o;
            }
            QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
            preview.setWindowTitle(printer.docName());
            Outcome o;
            QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter* p) {
                // The preview can ask for painting again, for instance after a page setup change,
                // when an earlier pass has already moved the source on. Capturing by reference
                // works because execDialog returns before these locals go.
                source->rewind();
                o = renderPages(j.layout, *source, params, *p);
            });
            o.ok = true;  // stays so unless a painting fails
            // Each painting replaces o whole, so the last one decides the outcome, and closing the
            // window is not a failure.
            winlib::execDialog(preview);
            return o;
        }
        return Outcome::failed('P', QStringLiteral("Unknown destination: ") + dest);
    }

    std::map<int, Job> jobs_;
    // Counts up and is not reset, so a released handle is not given out again.
    int next_ = 1;
};

Kit* current = nullptr;

}  // namespace

Kit& runtimeKit() {
    static Runtime runtime;
    return runtime;
}

Kit& kit() { return current ? *current : runtimeKit(); }

// The pointer is borrowed: the caller keeps the kit alive until another one, or nullptr, is set.
void setKit(Kit* k) { current = k; }

}  // namespace report
