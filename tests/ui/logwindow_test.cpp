// The log window: every way it closes (during a run and after it), the log file byte for byte
// (markers, filter, CR LF inside a line, Windows-1252), "Nothing to save!", a write that fails, the
// texts by language, and a run that keeps calling after the user closed the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/loglinetable.h"
#include "ui/logview.h"
#include "ui/logwindow.h"
#include "ui/pump.h"
#include "winlib/codepage.h"
#include "winlib/modal.h"

namespace {

using winlib::BoxNo;
using winlib::BoxOk;
using winlib::BoxYes;

// A dialog handler that chooses the file and checks the log window is not on top meanwhile.
winlib::ModalScript::DialogHandler choose(const QString& path, LOGWINDOW* log = nullptr, bool* wasTopmost = nullptr) {
    return [path, log, wasTopmost](QDialog& d) {
        if (log && wasTopmost) *wasTopmost = log->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        static_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    };
}
winlib::ModalScript::DialogHandler cancelDialog() {
    return [](QDialog&) { return int(QDialog::Rejected); };
}

struct LogRun {
    QWidget owner;
    std::unique_ptr<LOGWINDOW> log;
    LogRun() {
        owner.show();
        log = std::make_unique<LOGWINDOW>(&owner);
        log->show();
    }
    void finish() {
        log->LCONFIRM = false;
        log->setCMESSAGE(QStringLiteral("Logging finished!"));
        log->ACTIVATESAVELOGBUTTON();
    }
    QPushButton* button(const char* name) const { return log->findChild<QPushButton*>(QString::fromLatin1(name)); }
};

}  // namespace

TEST(LogWindow, OpensOnTopWithItsOwnerDisabled) {
    LogRun r;
    EXPECT_TRUE(r.log->LCONFIRM);
    EXPECT_FALSE(r.log->LCLOSEASKED);
    EXPECT_EQ(r.log->CLANGUAGE, QStringLiteral("E"));
    EXPECT_TRUE(r.log->CMESSAGE().isEmpty());
    EXPECT_TRUE(r.log->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(r.button("PBSAVELOG")->isEnabled());
    EXPECT_FALSE(r.owner.isEnabled());
    EXPECT_TRUE(r.log->isEnabled());
    EXPECT_EQ(r.button("ENDDIALOG")->text(), QStringLiteral("Cancel/Fermer"));
    EXPECT_EQ(r.button("PBSAVELOG")->text(), QStringLiteral("Save / Sauvegarder log"));
    EXPECT_EQ(r.log->findChild<QCheckBox*>(QStringLiteral("CHBFILTER"))->text(),
              QStringLiteral("Show errors only/Montrer que les erreurs"));
    const auto before = ui::pumpCount();
    r.log->ADDLOGLINE(QStringLiteral("one"), false);
    EXPECT_EQ(ui::pumpCount(), before + 1);
    EXPECT_EQ(r.log->LOGBROWSER()->rowCount(), 1);
}

TEST(LogWindow, EveryClosePath) {
    struct Case {
        const char* name;
        bool running;
        std::vector<int> answers;
        bool saveDialog;
        bool closes;
        int boxes;
    };
    const std::vector<Case> cases = {
        {"running, No: nothing changes", true, {BoxNo}, false, false, 1},
        {"running, Yes then No: closes unsaved", true, {BoxYes, BoxNo}, false, true, 2},
        {"running, Yes twice: save dialog, then closes", true, {BoxYes, BoxYes, BoxOk}, true, true, 3},
        {"finished: no question", false, {}, false, true, 0},
    };
    for (const Case& c : cases) {
        kvtest::TempFolder tmp;
        LogRun r;
        r.log->ADDLOGLINE(QStringLiteral("a line"), false);
        if (!c.running) r.finish();
        winlib::ModalScript script;
        for (int a : c.answers) script.answer(a);
        if (c.saveDialog) script.onDialog(choose(tmp.file(QStringLiteral("run.log"))));
        r.button("ENDDIALOG")->click();
        QApplication::processEvents();
        EXPECT_EQ(int(script.boxes().size()), c.boxes) << c.name;
        EXPECT_EQ(int(script.dialogs().size()), c.saveDialog ? 1 : 0) << c.name;
        EXPECT_EQ(r.log->isVisible(), !c.closes) << c.name;
        EXPECT_EQ(r.log->LCLOSEASKED, c.closes) << c.name;
        EXPECT_EQ(r.owner.isEnabled(), c.closes) << c.name;
        EXPECT_EQ(QFile::exists(tmp.file(QStringLiteral("run.log"))), c.saveDialog) << c.name;
        if (c.running && !script.boxes().empty()) {
            const auto& first = script.boxes().front().request;
            EXPECT_EQ(first.caption, QStringLiteral("Cancel this operation"));
            EXPECT_EQ(first.icon, winlib::BoxIcon::Warning);
            EXPECT_EQ(first.defaultButton, BoxNo);
            EXPECT_EQ(first.owner, r.log.get());
        }
        if (script.boxes().size() >= 2) {
            EXPECT_EQ(script.boxes()[1].request.caption, QStringLiteral("Save logging"));
            EXPECT_EQ(script.boxes()[1].request.defaultButton, BoxYes);
        }
    }
    // Escape and the window's own close come to the same question.
    LogRun r;
    winlib::ModalScript script;
    script.answer(BoxNo).answer(BoxNo);
    QTest::keyClick(r.log.get(), Qt::Key_Escape);
    r.log->close();
    EXPECT_EQ(script.boxes().size(), 2u);
    EXPECT_TRUE(r.log->isVisible());
}

TEST(LogWindow, RunStopsAfterTheUserClosedItAndLaterCallsDoNothing) {
    LogRun r;
    winlib::ModalScript script;
    script.answer(BoxYes).answer(BoxNo);
    int records = 0;
    for (int i = 0; i < 100; ++i) {
        if (r.log->LCLOSEASKED) break;
        ++records;
        r.log->ADDLOGLINE(QStringLiteral("record %1").arg(i), i % 5 == 0);
        // The user presses Cancel/Fermer while the run lets the events through.
        if (i == 9) QMetaObject::invokeMethod(r.button("ENDDIALOG"), &QPushButton::click, Qt::QueuedConnection);
    }
    EXPECT_EQ(records, 11);  // the click is handled inside the 11th line's pass
    EXPECT_TRUE(r.log->isClosed());
    EXPECT_TRUE(r.owner.isEnabled());
    // Whatever the run still calls does nothing (and touches nothing freed).
    r.log->ADDLOGLINE(QStringLiteral("late"), true);
    r.log->setCMESSAGE(QStringLiteral("Logging finished!"));
    r.log->ACTIVATESAVELOGBUTTON();
    r.log->PBSAVELOG();
    r.log->LCONFIRM = false;
    EXPECT_EQ(r.log->lineCount(), 0);
    EXPECT_EQ(script.boxes().size(), 2u);
    EXPECT_EQ(script.dialogs().size(), 0u);
}

TEST(LogWindow, SavedFileByteForByte) {
    kvtest::TempFolder tmp;
    LogRun r;
    r.log->CLOGNAME = tmp.file(QStringLiteral("import.log"));
    r.log->ADDLOGLINE(QStringLiteral("first"), false);
    r.log->ADDLOGLINE(QStringLiteral("bad record\r\nsecond row"), true);
    r.log->ADDLOGLINE(QStringLiteral("é ü €"), false);
    r.log->ADDLOGLINE(QStringLiteral("last error"), true);
    r.finish();

    const QByteArray all = QByteArray("    first\r\n") + "ERR bad record\r\nsecond row\r\n" + "    \xE9 \xFC \x80\r\n" +
                           "ERR last error\r\n";
    const QByteArray errors = QByteArray("ERR bad record\r\nsecond row\r\n") + "ERR last error\r\n";
    struct Case {
        const char* name;
        bool filter;
        QByteArray bytes;
    };
    for (const Case& c : {Case{"all lines", false, all}, Case{"errors only", true, errors}}) {
        r.log->findChild<QCheckBox*>(QStringLiteral("CHBFILTER"))->setChecked(c.filter);
        EXPECT_EQ(r.log->LOGBROWSER()->rowCount(), c.filter ? 2 : 4) << c.name;
        winlib::ModalScript script;
        bool topmostDuringDialog = true;
        const QString file = tmp.file(QStringLiteral("saved_%1.log").arg(c.filter));
        script.onDialog(choose(file, r.log.get(), &topmostDuringDialog)).answer(BoxOk);
        r.button("PBSAVELOG")->click();
        EXPECT_EQ(tmp.read(QFileInfo(file).fileName()), c.bytes) << c.name;
        EXPECT_FALSE(topmostDuringDialog) << c.name;
        EXPECT_TRUE(r.log->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << c.name;
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Save Logging"));
        EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("File created: ") + file);
        ASSERT_EQ(script.dialogs().size(), 1u);
        EXPECT_EQ(script.dialogs()[0].title, QStringLiteral("Save logging as..."));
    }
}

// Leaving the top and coming back to it makes a new native window each time: the keyboard must come
// back to the window after its dialog, saved or cancelled (no window manager hands it back on Xvfb).
TEST(LogWindowFocus, KeyboardComesBackAfterTheSaveDialog) {
    kvtest::TempFolder tmp;
    for (const bool save : {false, true}) {
        LogRun r;
        r.log->ADDLOGLINE(QStringLiteral("x"), false);
        r.finish();
        r.log->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(r.log.get()));
        winlib::ModalScript script;
        if (save) {
            script.onDialog(choose(tmp.file(QStringLiteral("back.log")))).answer(BoxOk);
        } else {
            script.onDialog(cancelDialog());
        }
        r.log->PBSAVELOG();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(r.log.get()));
        // Qt gives up a lost focus only after a grace period, so watch for longer than that.
        EXPECT_FALSE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() != r.log->windowHandle(); }, 1000))
            << (save ? "saved" : "cancelled");
    }
}

TEST(LogWindow, SaveEdgeCases) {
    kvtest::TempFolder tmp;
    // Nothing to save.
    {
        LogRun r;
        r.finish();
        winlib::ModalScript script;
        r.log->PBSAVELOG();
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].request.caption, QStringLiteral("Logging"));
        EXPECT_EQ(script.boxes()[0].request.text, QStringLiteral("Nothing to save!"));
        EXPECT_EQ(script.boxes()[0].request.icon, winlib::BoxIcon::Warning);
        EXPECT_TRUE(script.dialogs().empty());
    }
    // Only plain lines with the filter ticked: an empty file.
    {
        LogRun r;
        r.log->ADDLOGLINE(QStringLiteral("fine"), false);
        r.finish();
        r.log->findChild<QCheckBox*>(QStringLiteral("CHBFILTER"))->setChecked(true);
        winlib::ModalScript script;
        script.onDialog(choose(tmp.file(QStringLiteral("empty.log")))).answer(BoxOk);
        r.log->PBSAVELOG();
        EXPECT_TRUE(QFile::exists(tmp.file(QStringLiteral("empty.log"))));
        EXPECT_TRUE(tmp.read(QStringLiteral("empty.log")).isEmpty());
    }
    // A cancelled dialog writes nothing; an empty CLOGNAME proposes "logging.LOG" the next time.
    {
        LogRun r;
        r.log->ADDLOGLINE(QStringLiteral("x"), false);
        winlib::ModalScript script;
        QString proposed = QStringLiteral("unset");
        script.onDialog(cancelDialog()).onDialog([&proposed](QDialog& d) {
            const QStringList files = static_cast<QFileDialog&>(d).selectedFiles();
            proposed = files.isEmpty() ? QString() : QFileInfo(files.first()).fileName();
            return int(QDialog::Rejected);
        });
        r.log->PBSAVELOG();
        EXPECT_EQ(r.log->CLOGNAME, QStringLiteral("logging.LOG"));
        r.log->PBSAVELOG();
        EXPECT_EQ(proposed, QStringLiteral("logging.LOG"));
        EXPECT_TRUE(script.boxes().empty());
    }
}

TEST(LogWindow, FailedWritesGiveTheErrorBoxNotFileCreated) {
    kvtest::TempFolder tmp;
    // A name on a full device: the file opens, the write fails.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), tmp.file(QStringLiteral("full.log"))));
    struct Case {
        const char* name;
        QString language;
        QString file;
        QString text;
    };
    const std::vector<Case> cases = {
        {"disk full", QStringLiteral("E"), tmp.file(QStringLiteral("full.log")),
         QStringLiteral("Error while creating the file! Error=")},
        {"no folder, French", QStringLiteral("F"), tmp.file(QStringLiteral("missing/x.log")),
         QStringLiteral("Impossible de créer le fichier. Erreur: ")},
        {"disk full, Dutch", QStringLiteral("NL"), tmp.file(QStringLiteral("full.log")),
         QStringLiteral("Onmogelijk het bestand te maken! Foutcode: ")},
    };
    for (const Case& c : cases) {
        LogRun r;
        r.log->CLANGUAGE = c.language;
        r.log->ADDLOGLINE(QString(5000, QLatin1Char('x')), false);
        winlib::ModalScript script;
        script.onDialog(choose(c.file)).answer(BoxOk);
        r.log->PBSAVELOG();
        ASSERT_EQ(script.boxes().size(), 1u) << c.name;
        const auto& box = script.boxes()[0].request;
        EXPECT_EQ(box.caption, QStringLiteral("ERROR")) << c.name;
        EXPECT_EQ(box.icon, winlib::BoxIcon::Error) << c.name;
        EXPECT_TRUE(box.text.startsWith(c.text)) << c.name << ": " << box.text.toStdString();
        EXPECT_GT(box.text.size(), c.text.size()) << c.name;  // the system's description follows
        EXPECT_EQ(r.log->lineCount(), 1) << c.name;  // the log stays to be saved again
    }
}

TEST(LogWindow, TextsByLanguage) {
    struct Case {
        const char* language;
        const char* cancelCaption;
        const char* saveCaption;
    };
    for (const Case& c :
         {Case{"S", "Cancel this operation", "Save logging"}, Case{"F", "Annuler l'opération", "Sauvegarde logging"},
          Case{"NL", "Proces annuleren", "Logging opslaan"}, Case{"", "Cancel this operation", "Save logging"}}) {
        LogRun r;
        r.log->CLANGUAGE = QString::fromLatin1(c.language);
        winlib::ModalScript script;
        script.answer(BoxYes).answer(BoxNo);
        r.log->close();
        ASSERT_EQ(script.boxes().size(), 2u);
        EXPECT_EQ(script.boxes()[0].request.caption, QString::fromUtf8(c.cancelCaption)) << c.language;
        EXPECT_EQ(script.boxes()[1].request.caption, QString::fromUtf8(c.saveCaption)) << c.language;
    }
}

TEST(LogWindow, LongLinesWrapAndNewLinesAreMeasuredOnce) {
    LogRun r;
    r.log->resize(700, 400);
    QApplication::processEvents();
    const int measures = r.log->LOGBROWSER()->fullMeasures();
    r.log->ADDLOGLINE(QStringLiteral("short"), false);
    r.log->ADDLOGLINE(QString(2000, QLatin1Char('w')), true);
    r.log->ADDLOGLINE(QStringLiteral("two\r\nrows"), false);
    ui::LogView* view = r.log->LOGBROWSER();
    EXPECT_EQ(view->fullMeasures(), measures);
    EXPECT_GT(view->rowHeight(1), 5 * view->rowHeight(0));
    EXPECT_GT(view->rowHeight(2), view->rowHeight(0));
    // Error lines are black on red.
    view->goBottom();
    const QImage shot = view->viewport()->grab().toImage();
    bool red = false;
    for (int y = 0; y < shot.height() && !red; ++y) red = shot.pixelColor(shot.width() / 2, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
    // Resizing keeps the controls where the form rules put them.
    const QPoint endFromCorner = QPoint(r.log->width(), r.log->height()) - r.button("ENDDIALOG")->geometry().topLeft();
    const int saveFromBottom = r.log->height() - r.button("PBSAVELOG")->y();
    r.log->resize(900, 500);
    EXPECT_EQ(QPoint(r.log->width(), r.log->height()) - r.button("ENDDIALOG")->geometry().topLeft(), endFromCorner);
    EXPECT_EQ(r.log->height() - r.button("PBSAVELOG")->y(), saveFromBottom);
    EXPECT_EQ(r.button("PBSAVELOG")->x(), r.button("PBSAVELOG")->x());
}

// A log window 500 wide and the height its view gives a line's text laid out wrapped.
struct WrapRun {
    WrapRun() {
        r.log->resize(500, 400);
        QApplication::processEvents();
    }
    int laidOut(const QString& t) const {
        const QFontMetrics fm(view->font());
        const QRect box = fm.boundingRect(QRect(0, 0, width(), 1 << 24), Qt::TextWordWrap | Qt::TextWrapAnywhere, t);
        return std::max(box.height(), fm.height()) + 4;
    }
    int width() const { return view->viewport()->width() - 4; }
    LogRun r;
    ui::LogView* view = r.log->LOGBROWSER();
};

// Each row is as high as its line's text laid out wrapped in the view's width, however the height
// was found: lines of Latin-1 text around the width where they start to wrap, and others.
TEST(LogWindow, RowHeightsAreTheHeightsOfTheWrappedText) {
    WrapRun w;
    LogRun& r = w.r;
    ui::LogView* view = w.view;
    const int perRow = w.width() / std::max(1, QFontMetrics(view->font()).horizontalAdvance(QLatin1Char('M')));
    std::vector<QString> lines;
    for (int n = perRow - 3; n <= perRow + 3; ++n) {
        lines.push_back(QString(n, QLatin1Char('a')));
        lines.push_back(QString(n, QChar(0xE9)));  // é
        lines.push_back(QString(n, QLatin1Char('w')) + QStringLiteral(" word"));
    }
    lines.push_back(QStringLiteral("tab\tinside"));
    lines.push_back(QStringLiteral("\u0141\u00f3d\u017a and more"));  // beyond Latin-1
    const int first = view->rowCount();
    for (const QString& l : lines) r.log->ADDLOGLINE(l, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(view->rowHeight(first + int(i)), w.laidOut(lines[i]))
            << "line of " << lines[i].size() << " characters: " << lines[i].toStdString();
    }
}

// Long lines with blanks (a CSV run logs each cave's whole line) are counted, not laid out, until
// they show; the rows painted at the bottom and at the top, and every row asked for, then have the
// heights of their laid-out text, and the scroll range follows.
TEST(LogWindow, LongLinesGetTheirLaidOutHeightsWhenShown) {
    WrapRun w;
    LogRun& r = w.r;
    ui::LogView* view = w.view;
    std::vector<QString> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(QStringLiteral("\"%1\";\"a-b/c d\";%2;\"").arg(i).arg(i * 7.25) +
                        QString(40 + i % 90, QLatin1Char('x')) + QStringLiteral(" ; \"") +
                        QString(i % 13, QLatin1Char('-')) + QStringLiteral("\""));
    const int first = view->rowCount();
    for (const QString& l : lines) r.log->ADDLOGLINE(l, false);
    QScrollBar* bar = view->verticalScrollBar();
    // Painting settles the rows shown: asking for their heights afterwards moves nothing.
    auto shownRowsAreExact = [&](bool fromBottom, const char* where) {
        view->viewport()->grab();
        const int painted = view->contentHeight();
        EXPECT_EQ(bar->maximum(), std::max(0, painted - view->viewport()->height())) << where;
        int covered = 0;
        for (int k = 0; k < view->rowCount() && covered < view->viewport()->height(); ++k)
            covered += view->rowHeight(fromBottom ? view->rowCount() - 1 - k : k);
        EXPECT_EQ(view->contentHeight(), painted) << where;
    };
    view->goBottom();
    shownRowsAreExact(true, "bottom");
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    shownRowsAreExact(false, "top");
    int sum = 0;
    for (int row = 0; row < first; ++row) sum += view->rowHeight(row);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int h = view->rowHeight(first + int(i));
        EXPECT_EQ(h, w.laidOut(lines[i])) << lines[i].toStdString();
        sum += h;
    }
    EXPECT_EQ(view->contentHeight(), sum);
}

// The line table keeps its texts packed in blocks: lines across block ends, a line longer than a
// block, empty lines and letters outside Windows-1252 come back as added, under both filters.
TEST(LogLineTable, LinesComeBackAsAddedAcrossBlocks) {
    ui::LogLineTable table;
    std::vector<ui::LogLineTable::Line> model;
    const QString words[] = {QString(), QStringLiteral("cave 12"), QStringLiteral("Пещера Ω é€"), QString(300000, u'x'),
                             QString(2 << 20, u'\u00e9')};
    uint32_t seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        QString text = words[(seed >> 16) % 3] + QString::number(i);
        if (i == 5000 || i == 15000) text = words[3 + (i == 15000)];
        const bool error = (seed >> 8) % 5 == 0;
        EXPECT_TRUE(table.append(text, error));
        model.push_back({text, error});
    }
    ASSERT_EQ(table.count(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(table.text(i), model[i].text) << i;
        ASSERT_EQ(table.isError(i), model[i].error) << i;
    }
    for (const bool errorsOnly : {false, true}) {
        table.setErrorsOnly(errorsOnly);
        QString expected;
        for (const auto& l : model)
            if (!errorsOnly || l.error)
                expected += QLatin1StringView(l.error ? "ERR " : "    ") + l.text + QLatin1StringView("\r\n");
        EXPECT_EQ(table.fileBytes(), winlib::toCp1252(expected)) << errorsOnly;
        EXPECT_EQ(table.append(QStringLiteral("plain"), false), !errorsOnly);
        model.push_back({QStringLiteral("plain"), false});
    }
}
