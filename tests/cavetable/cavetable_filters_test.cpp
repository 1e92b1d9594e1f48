// The cave table window's filters in force: the favourite box, a favourite the engine refuses, the
// super search and its window, and the two together.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <utility>

#include "cavetable/cavebrowserwin.h"
#include "cavetable/cavesearch.h"
#include "cavetable/ftssearchwin.h"
#include "tests/cavetable/cavetable_fixture_test.h"
#include "ui/gridmodel.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/searchsle.h"

namespace {

using cavewin::Cave;

class CaveFiltersTest : public cavewin::CaveTableTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> w;

    void TearDown() override {
        if (w) w->ENDWINDOW();
        w.reset();
        CaveTableTest::TearDown();
    }
    // Ten caves: odd ones finished, numbers 1..10; descriptions with SALA in 2, 3, 5 and 8.
    void openOn() {
        std::vector<Cave> caves;
        for (int i = 1; i <= 10; ++i) {
            const bool sala = i == 2 || i == 3 || i == 5 || i == 8;
            caves.push_back(
                {.number = std::to_string(i),
                 .name = "Cave " + std::to_string(i),
                 .status = i % 2 ? "X" : "O",
                 .texts = {{"CADESCRIP", sala ? "una gran sala" : "pozo"}, {"CALOCAL", i <= 5 ? "Liège" : "Namur"}}});
        }
        makeTables(caves);
        {
            CAVEMAINSRV s;
            ASSERT_TRUE(s.S_BUILD());
        }
        w = open();
        ASSERT_TRUE(w->opened());
        w->show();
        QApplication::processEvents();
    }
    KELBROWSER& grid() { return *w->ODCBROWSER; }
    std::vector<int> recnos() {
        std::vector<int> out;
        for (int r = 0; r < grid().gridModel()->rowCount(); ++r) out.push_back(grid().recnoAt(r));
        std::sort(out.begin(), out.end());  // the number order puts "10" before "2"
        return out;
    }
    void choose(const QString& favourite) {
        const int i = w->ODCCBSAVEDFILTERS->findText(favourite);
        ASSERT_GE(i, 0) << favourite.toStdString();
        w->ODCCBSAVEDFILTERS->setCurrentIndex(i);
        w->LISTBOXSELECT(w->ODCCBSAVEDFILTERS);
    }
    // A super search run through its window, answered by `press` (PBOK, PBCLEAR or nothing).
    void superSearch(const QString& words, const char* press) {
        script.onDialog([words, press](QDialog& d) {
            auto& win = static_cast<FTSSEARCHWIN&>(d);
            win.ODCSLEZOEKSTRING->setText(words);
            if (press) QMetaObject::invokeMethod(&win, press);
            return int(winlib::ModalScript::kUseDialogResult);
        });
        w->PBSUPERSEARCH();
    }
};

// Favourites: "..." removes both, a missing Basic entry applies the additional part alone, one the
// engine refuses is reported with its text and leaves no filter.
TEST_F(CaveFiltersTest, FavouriteBox) {
    folder.write(QStringLiteral("Filter.INI"),
                 "[BasicFilters]\r\nfinished=CASTATUS='X'\r\nbad=CASTATUS=\r\n"
                 "[ExtraFilters]\r\nfinished=VAL(CANUMBER)>4\r\nonlyextra=VAL(CANUMBER)<3\r\nbad= \r\n");
    openOn();
    struct Case {
        const char* favourite;
        const char* joined;
        std::vector<int> rows;
        bool error;
    };
    const Case cases[] = {
        {"finished", "CASTATUS='X'.AND.VAL(CANUMBER)>4", {5, 7, 9}, false},
        {"onlyextra", "VAL(CANUMBER)<3", {1, 2}, false},
        {"...", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        {"bad", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.favourite);
        script.clear();
        choose(QString::fromLatin1(c.favourite));
        EXPECT_EQ(w->CFILTEREXPR, QString::fromLatin1(c.joined));
        EXPECT_EQ(recnos(), c.rows);
        EXPECT_EQ(w->OCCPBCHECK1->isHidden(), w->CFILTEREXPR.isEmpty());
        if (c.error) {
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_TRUE(script.boxes()[0].request.text.startsWith(QStringLiteral("CASTATUS=")));
            EXPECT_GT(script.boxes()[0].request.text.size(), QStringLiteral("CASTATUS=\r\n").size())
                << "the engine's reason";
            EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("..."));
            EXPECT_TRUE(w->CBASICFILTEREXPR.isEmpty());
            EXPECT_TRUE(w->ODBCAVEMAIN->FILTERTEXT().isEmpty());
        } else {
            EXPECT_TRUE(script.boxes().empty());
        }
    }
    // PBCHECK1 removes the filter and puts the box back on "...".
    choose(QStringLiteral("finished"));
    w->OCCPBCHECK1->click();
    EXPECT_EQ(recnos().size(), 10u);
    EXPECT_TRUE(w->OCCPBCHECK1->isHidden());
    EXPECT_EQ(w->ODCCBSAVEDFILTERS->currentText(), QStringLiteral("..."));
}

// The filter narrows the hits, removing it restores them, no hit inside the filter shows nothing;
// ending the search leaves the filter alone; the grouping stays.
TEST_F(CaveFiltersTest, FilterAndSuperSearchTogether) {
    openOn();
    superSearch(QStringLiteral("  sala "), "PBOK");
    EXPECT_TRUE(w->LSUPERSEARCHACTIVE);
    EXPECT_EQ(w->CSUPERSEARCHSTRING, QStringLiteral("sala"));
    EXPECT_FALSE(w->OCCPBCHECK2->isHidden());
    EXPECT_EQ(recnos(), (std::vector<int>{2, 3, 5, 8}));
    EXPECT_TRUE(grid().TITLE().endsWith(QStringLiteral(" 4")));

    struct Step {
        const char* basic;
        std::vector<int> rows;
    };
    const Step steps[] = {
        {"CASTATUS='X'", {3, 5}},
        {"", {2, 3, 5, 8}},
        {"CANUMBER='9'", {}},
        {"VAL(CANUMBER)>2", {3, 5, 8}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.basic);
        w->CBASICFILTEREXPR = QString::fromLatin1(s.basic);
        w->SETCAVEFILTER();
        EXPECT_EQ(recnos(), s.rows);
        EXPECT_TRUE(grid().TITLE().endsWith(u' ' + QString::number(s.rows.size())));
    }
    w->BUILDRECORDGROUP(QStringLiteral("CALOCAL"), false);
    EXPECT_EQ(recnos(), (std::vector<int>{0, 0})) << "Liège and Namur, collapsed";
    w->OCCPBCHECK2->click();
    EXPECT_FALSE(w->LSUPERSEARCHACTIVE);
    EXPECT_TRUE(w->OCCPBCHECK2->isHidden());
    EXPECT_EQ(grid().ROWCOUNT(), 8) << "the filter alone";
    EXPECT_TRUE(grid().hasGroups());
}

// The window: nothing found keeps it open with 4197 and the search inactive; Remove ends the
// search; the close box keeps an active search; an index that cannot answer is reported as such
// and leaves the grid as it was.
TEST_F(CaveFiltersTest, SuperSearchWindow) {
    openOn();
    {
        FTSSEARCHWIN win(w.get());
        win.show();
        EXPECT_EQ(win.windowTitle(), KELTXT(1320));
        EXPECT_EQ(win.ODCMLEINFO->toPlainText(), KELTXT(4193) + KELTXT(4194) + KELTXT(4195));
        for (const char* words : {"QWXZ", "   "}) {
            SCOPED_TRACE(words);
            script.clear();
            win.ODCSLEZOEKSTRING->setText(QString::fromLatin1(words));
            win.PBOK();
            ASSERT_EQ(script.boxes().size(), 1u);
            EXPECT_EQ(script.boxes()[0].request.text, KELTXT(4197));
            EXPECT_TRUE(win.isVisible());
            EXPECT_FALSE(w->LSUPERSEARCHACTIVE);
        }
    }
    superSearch(QStringLiteral("SALA"), "PBOK");
    ASSERT_TRUE(w->LSUPERSEARCHACTIVE);
    superSearch(QStringLiteral("POZO"), nullptr);  // closed by its close box
    EXPECT_TRUE(w->LSUPERSEARCHACTIVE);
    EXPECT_EQ(recnos(), (std::vector<int>{2, 3, 5, 8}));

    // The index deleted behind the program's back.
    ASSERT_EQ(w->ODBCAVEMAIN->S_FIND(QStringLiteral("POZO")).value_or(std::vector<int>{}).size(), 6u);
    for (const QString& f : QDir(dbf).entryList(QDir::Files))
        if (!f.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive) &&
            !f.endsWith(QLatin1String(".CDX"), Qt::CaseInsensitive) &&
            !f.endsWith(QLatin1String(".FPT"), Qt::CaseInsensitive))
            QFile::remove(dbf + f);
    script.clear();
    EXPECT_FALSE(w->ODBCAVEMAIN->S_FIND(QStringLiteral("POZO")).has_value());
    superSearch(QStringLiteral("POZO"), "PBOK");
    ASSERT_FALSE(script.boxes().empty());
    EXPECT_EQ(script.boxes()[0].request.text, kv::cave::unusableIndexText());
    EXPECT_TRUE(w->LSUPERSEARCHACTIVE);
    EXPECT_EQ(w->CSUPERSEARCHSTRING, QStringLiteral("SALA"));
    EXPECT_EQ(recnos(), (std::vector<int>{2, 3, 5, 8}));

    superSearch(QString(), "PBCLEAR");
    EXPECT_FALSE(w->LSUPERSEARCHACTIVE);
    EXPECT_EQ(recnos().size(), 10u);
}

// Letters typed into the upper-case edits become capitals one by one: a sharp s stays one.
// Typed letters take the capitals of the tables' own case table: the sharp s and the micro sign
// stay, and a letter the code page cannot hold is left as typed.
TEST_F(CaveFiltersTest, UpperCaseEditsKeepTheSharpS) {
    openOn();
    const std::pair<const char*, const char*> cases[] = {
        {"gießen", "GIEßEN"}, {"5 µm", "5 µM"}, {"šœžÿ éà", "ŠŒŽŸ ÉÀ"}, {"ıи", "ıи"}};
    for (const auto& [typed, shown] : cases) {
        w->ODCSLEPOSCANAME->clear();
        // Key events carrying the text: QTest has no key for letters beyond Latin-1.
        for (const QChar c : QString::fromUtf8(typed)) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->ODCSLEPOSCANAME, &press);
        }
        EXPECT_EQ(w->ODCSLEPOSCANAME->text(), QString::fromUtf8(shown)) << typed;
    }
    FTSSEARCHWIN win(w.get());
    win.show();
    QTest::keyClicks(win.ODCSLEZOEKSTRING, QString::fromUtf8("straße"));
    EXPECT_EQ(win.ODCSLEZOEKSTRING->text(), QString::fromUtf8("STRAßE"));
}

}  // namespace
