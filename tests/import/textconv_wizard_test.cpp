// The text conversion wizard offscreen, its boxes and the import wizard it opens answered by the
// modal script: the field list, the order of the zones, a conversion from page 3 and page 4.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>

#include "import/importwindows.h"
#include "import_fixture.h"
#include "ui/filesle.h"
#include "ui/kelbrowser.h"
#include "ui/keltabcontrol.h"
#include "ui/logwindow.h"
#include "winlib/barrayserver.h"

namespace {

// Drives the wizard window through its four pages and checks the field list, the order of the
// zones and the conversion that page 3 starts. Tests tick rows in the list the window itself uses,
// go from page to page with its buttons and read the result back through listed(). That list has
// one current row shared with the window, so a helper that walks it also moves the window's
// position unless it goes back. Each test creates its ModalScript before the window, so it is
// there for any box or dialog the window opens.
class TextConvWizardTest : public importtest::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        makeLive({.caves = {}, .codes = kvtest::CodeTables{}});
    }
    void TearDown() override {
        // A test that ends early, with page 3 still open, would otherwise leave the comma in force
        // for the next one.
        xb::settings().decimalSeparator = '.';
        ImportTest::TearDown();
    }
    // The field list in its current filter and order: name and VELDSEQ.
    static QStringList listed(BARRAYSERVER& list) {
        QStringList out;
        // The walk moves the current row, and the tests check afterwards which row is current, so
        // it is noted here and restored at the end.
        const int at = list.RECNO();
        for (list.GOTOP(); !list.ATEOF(); list.SKIP(1))
            out << list.FIELDGET(QStringLiteral("VELDNAAM")).toString().trimmed() + u'=' +
                       QString::number(list.FIELDGET(QStringLiteral("VELDSEQ")).toInt());
        list.GOTO(at);
        return out;
    }
    // Stays on the ticked row when it returns. A name the current filter does not show is reported
    // as a failure, since there is no result to carry it.
    static void tick(BARRAYSERVER& list, const QString& name) {
        for (list.GOTOP(); !list.ATEOF(); list.SKIP(1))
            if (list.FIELDGET(QStringLiteral("VELDNAAM")).toString().trimmed() == name) {
                list.FIELDPUT(QStringLiteral("VELDSEL"), true);
                list.COMMIT();
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // The button so named pressed as a user does: its command must run once per click.
    static void press(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    static QString current(BARRAYSERVER& list) {
        return list.FIELDGET(QStringLiteral("VELDNAAM")).toString().trimmed();
    }
    void shot(QWidget& w, const char* name) {
        const QString dir = QStringLiteral(KV_BINARY_DIR "/screenshots");
        QDir().mkpath(dir);
        // Lets pending layout and paint events run first, so the picture shows the finished page.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        w.grab().save(dir + QStringLiteral("/textwiz_") + QLatin1String(name) + QStringLiteral(".png"));
    }
};

TEST_F(TextConvWizardTest, TheFieldListAndTheOrderOfTheZones) {
    winlib::ModalScript script;
    TEXTWIZMAINWIN w(nullptr);
    w.show();
    ASSERT_TRUE(w.built());
    EXPECT_FALSE(QFile::exists(KELAPPOBJ()->GLOCTEMPDIR + QStringLiteral("StructTmp.DBF")));
    BARRAYSERVER& list = *w.AVELDSRV();
    const QStringList all = listed(list);
    ASSERT_EQ(all.size(), 51);
    // A sequence of 0 is what a field not chosen has; it gets a real number on page 2.
    EXPECT_EQ(all.first(), QStringLiteral("CANAME=0"));
    for (const char* never : {"CAINTKEY=0", "CAENTDATE=0", "CAMODDATE=0"})
        EXPECT_FALSE(all.contains(QLatin1String(never)));
    struct Row {
        const char* name;
        const char* type;
        int width, decimals;
        const char* description;
    };
    for (const Row& r : std::vector<Row>{{"CAXCOORD", "N", 12, 4, "X_Coord"},
                                         {"CACONFID", "L", 1, 0, "Confidential_cave"},
                                         {"CAREMARK", "M", 10, 0, "General_remarks"},
                                         {"CANAMESYN", "C", 100, 0, "Synonym_name"}}) {
        SCOPED_TRACE(r.name);
        // The loop steps in its body and stops on the row itself, so the reads below need no
        // further search. A missing name ends at the end of the list, which the next line catches.
        for (list.GOTOP(); !list.ATEOF() && current(list) != QLatin1String(r.name);) list.SKIP(1);
        ASSERT_FALSE(list.ATEOF());
        EXPECT_EQ(list.FIELDGET(QStringLiteral("VELDTYPE")).toString(), QLatin1String(r.type));
        EXPECT_EQ(list.FIELDGET(QStringLiteral("VELDLEN")).toInt(), r.width);
        EXPECT_EQ(list.FIELDGET(QStringLiteral("VELDDEC")).toInt(), r.decimals);
        EXPECT_EQ(list.FIELDGET(QStringLiteral("VELDDESC")).toString().trimmed(), QLatin1String(r.description));
        EXPECT_FALSE(list.FIELDGET(QStringLiteral("VELDSEL")).toBool());
    }
    EXPECT_EQ(w.tabs()->ISENABLED(0), true);
    // Tabs are counted from 0 while ISTEP starts at 1: tab 1 belongs to step 2.
    for (int tab = 1; tab < 4; ++tab) EXPECT_EQ(w.tabs()->ISENABLED(tab), false);
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("PBPREVIOUS"))->isEnabled());

    // Nothing ticked: an empty page 2.
    w.PBNEXT();
    EXPECT_EQ(w.ISTEP, 2);
    // Page 2 shows only ticked rows, so with none ticked the list is empty.
    EXPECT_TRUE(listed(list).isEmpty());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FTSELAANTAL"))->text(), KELTXT(4117) + u'0');
    // With no row to move, the button must leave the window able to go back.
    w.PBDOWN();
    w.PBPREVIOUS();
    EXPECT_EQ(listed(list).size(), 51);

    // Ticked in an order other than the list's, to show that page 2 numbers the fields by their
    // place in the list and not by when they were ticked.
    for (const char* name : {"CALOCAL", "CANUMBER", "CANAME"}) tick(list, QLatin1String(name));
    shot(w, "page1");
    press(w, "PBNEXT");
    EXPECT_EQ(w.ISTEP, 2);
    EXPECT_EQ(listed(list), (QStringList{"CANAME=1000", "CANUMBER=2000", "CALOCAL=3000"}));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("FTSELAANTAL"))->text(), KELTXT(4117) + u'3');
    list.GOTOP();
    struct Press {
        int direction;
        QStringList after;
    };
    // CANAME starts first. Two presses down take it to 2000 and 3000, the third finds it last and
    // changes nothing, and one press up brings it back to 2000. The numbers are 1000, 2000 and
    // 3000 again after each move.
    for (const Press& p : std::vector<Press>{{1, {"CANUMBER=1000", "CANAME=2000", "CALOCAL=3000"}},
                                             {1, {"CANUMBER=1000", "CALOCAL=2000", "CANAME=3000"}},
                                             {1, {"CANUMBER=1000", "CALOCAL=2000", "CANAME=3000"}},
                                             {-1, {"CANUMBER=1000", "CANAME=2000", "CALOCAL=3000"}}}) {
        press(w, p.direction > 0 ? "PBDOWN" : "PBUP");
        EXPECT_EQ(listed(list), p.after);
        EXPECT_EQ(current(list), QStringLiteral("CANAME"));
        // The grid stays on the moved field.
        EXPECT_EQ(w.browser2()->CURRENTROW(), p.after.indexOf(QRegularExpression(QStringLiteral("CANAME=\\d+"))) + 1);
    }
    list.GOTOP();
    w.PBUP();  // the first row goes nowhere
    EXPECT_EQ(listed(list), (QStringList{"CANUMBER=1000", "CANAME=2000", "CALOCAL=3000"}));
    shot(w, "page2");
    // Page 3 and back: the list order again.
    press(w, "PBNEXT");
    EXPECT_EQ(w.ISTEP, 3);
    shot(w, "page3");
    press(w, "PBPREVIOUS");
    EXPECT_EQ(w.ISTEP, 2);
    // Coming back from page 3 numbers the fields anew, so the order made by hand above is gone.
    EXPECT_EQ(listed(list), (QStringList{"CANAME=1000", "CANUMBER=2000", "CALOCAL=3000"}));
    press(w, "PBPREVIOUS");
    EXPECT_EQ(w.ISTEP, 1);
    EXPECT_EQ(listed(list).size(), 51);
    EXPECT_TRUE(w.close());
}

// The SELECTION cell from the keyboard.
TEST_F(TextConvWizardTest, SpaceKeysTickARowAtOnce) {
    winlib::ModalScript script;
    TEXTWIZMAINWIN w(nullptr);
    w.show();
    ASSERT_TRUE(w.built());
    BARRAYSERVER& list = *w.AVELDSRV();
    // Space on the SELECTION cell ticks the row and stores it at once; a second Space unticks.
    w.browser1()->setFocus();
    // The model counts from 0: row 1 is record 2 of the list, and column 2 is the third column.
    w.browser1()->setCurrentIndex(w.browser1()->model()->index(1, 2));
    for (const bool want : {true, false}) {
        QTest::keyClick(w.browser1(), Qt::Key_Space);
        // Goes to the record again before reading, so the value comes from the list and not from
        // the cell being edited.
        list.GOTO(2);
        EXPECT_EQ(list.FIELDGET(QStringLiteral("VELDSEL")).toBool(), want);
    }
}

// Page 3 converts (the comma kept until the page closes), page 4 opens the import wizard on the
// table each time its button is pressed; a refused file stays on page 3.
TEST_F(TextConvWizardTest, AConversionFromPageThreeAndTheImportWizard) {
    winlib::ModalScript script;
    std::vector<QString> opened;
    // One answer is queued for each dialog expected. Each notes the file and the page the import
    // wizard opened with, or the class name if another dialog came up, and then rejects it so that
    // the click can return.
    for (int i = 0; i < 2; ++i)
        script.onDialog([&opened](QDialog& d) {
            auto* wiz = qobject_cast<IMPORTWIZMAINWIN*>(&d);
            opened.push_back(wiz ? wiz->file() + u'@' + QString::number(wiz->ISTEP) : d.metaObject()->className());
            return int(QDialog::Rejected);
        });
    TEXTWIZMAINWIN w(nullptr);
    w.show();
    BARRAYSERVER& list = *w.AVELDSRV();
    // Page 2 puts these in list order, which matches the columns of the file written below: name,
    // number, depth.
    for (const char* name : {"CANAME", "CANUMBER", "CADEPTH"}) tick(list, QLatin1String(name));
    press(w, "PBNEXT");
    press(w, "PBNEXT");
    ASSERT_EQ(w.ISTEP, 3);
    const QString text = folder.path() + QStringLiteral("/caves.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("NAME;NUMBER;DEPTH\r\nGrotte \xC3\xA9;1A;12,5\r\nTrou;2;\xCE\xA9\r\n");
    f.close();
    w.findChild<FILESLE*>(QStringLiteral("SLEFILENAME"))->setText(text);
    w.findChild<QRadioButton*>(QStringLiteral("RBCOMMA"))->setChecked(true);
    w.findChild<QRadioButton*>(QStringLiteral("RBPUNTKOMMA"))->setChecked(true);
    w.findChild<QCheckBox*>(QStringLiteral("CHBSKIPLINE1"))->setChecked(true);
    press(w, "PBNEXT");  // "Ω" on line 3: refused
    EXPECT_EQ(w.ISTEP, 3);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_TRUE(script.boxes()[0].request.text.startsWith(QStringLiteral("Line 3 ")));
    // The refusal leaves page 3 open, so the comma chosen there is still in force.
    EXPECT_EQ(xb::settings().decimalSeparator, ',');
    // Same path, new contents: the wizard has to read the file again on the next press and not
    // keep what it saw before.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("NAME;NUMBER;DEPTH\r\nGrotte \xC3\xA9;1A;12,5\r\nTrou;2;7\r\n");
    f.close();
    press(w, "PBNEXT");
    ASSERT_EQ(w.ISTEP, 4);
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("PBNEXT"))->isEnabled());
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("PBPREVIOUS"))->isEnabled());
    const QString table = QDir::toNativeSeparators(KELAPPOBJ()->GLOCTEMPDIR + QStringLiteral("ImportTmp.DBF"));
    // Compared in canonical form, so that separators or links in the path make no difference.
    EXPECT_EQ(QFileInfo(w.CIMPORTPATHANDFILE).canonicalFilePath(), QFileInfo(table).canonicalFilePath());
    ASSERT_TRUE(w.logWindow());
    EXPECT_FALSE(w.logWindow()->LCONFIRM);
    // "12,5" and "7" come back as 12.5 and 7.0, with a point although the comma is still in force.
    EXPECT_EQ(importtest::rowsOf(QFile::encodeName(table).toStdString()),
              (std::vector<std::string>{" \tGrotte é\t1A\t12.5", " \tTrou\t2\t7.0"}));
    shot(w, "page4");
    EXPECT_EQ(xb::settings().decimalSeparator, ',');
    press(w, "PBOPENIMPORTWIZMAINWIN");
    press(w, "PBOPENIMPORTWIZMAINWIN");
    EXPECT_EQ(script.dialogs().size(), 2u);  // one import wizard a click
    ASSERT_EQ(opened.size(), 2u);
    // The import wizard opens on page 2 with the table already filled in, and the second click
    // gives the same.
    EXPECT_EQ(opened[0], w.CIMPORTPATHANDFILE + QStringLiteral("@2"));
    EXPECT_EQ(opened[1], opened[0]);
    w.logWindow()->close();
    EXPECT_TRUE(w.close());
    // Closing the window from page 4 must also put the point back.
    EXPECT_EQ(xb::settings().decimalSeparator, '.');
    // The table belongs to the import that follows, so closing the wizard must not delete it.
    EXPECT_TRUE(QFile::exists(table));
}

}  // namespace
