// The detail window's pages 2 and 3: the twelve long texts and the entrance type by open mode,
// their line breaks, the entrance types offered, one no longer active, Enter in a text and the
// resize rules.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "cavedetail/cavedetpag23win.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/keltabcontrol.h"

namespace detailtest {
namespace {

struct MemoControl {
    const char* control;
    const char* field;
    int page;  // 2 or 3
};
const MemoControl kMemos[] = {
    {"MLECAHISTORY", "CAHISTORY", 2}, {"MLECADESCRIP", "CADESCRIP", 2}, {"MLECAPROTECT", "CAPROTECT", 2},
    {"MLECATODO", "CATODO", 2},       {"MLECABIBLIO", "CABIBLIO", 3},   {"MLECAEQUIP", "CAEQUIP", 3},
    {"MLECAHYDRO", "CAHYDRO", 3},     {"MLECASIFONS", "CASIFONS", 3},   {"MLECASVYCODE", "CASVYCODE", 3},
    {"MLECAACCESS", "CAACCESS", 3},   {"MLECAREMARK", "CAREMARK", 3},   {"MLECAINTREST", "CAINTREST", 3},
};

// The text stored in each memo of the full cave: its own name, a CR LF and a Windows-1252 letter.
std::string storedMemo(const MemoControl& m) {
    return std::string(m.field) + " line 1\r\nCafé « " + m.control + " »\r\n\r\nend";
}
QString shownMemo(const MemoControl& m) {
    return QString::fromUtf8(m.field) + QStringLiteral(" line 1\nCafé « ") + QString::fromUtf8(m.control) +
           QStringLiteral(" »\n\nend");
}

class DetailPagesTest : public DetailTest {
protected:
    // Cave 1 with every memo and a type, cave 2 with a deactivated type, cave 3 with an unknown
    // one, cave 4 with none.
    void makePageCaves() {
        Cave full;
        full.number = "1";
        full.name = "Full";
        full.typeEntr = "PORCH";
        for (const MemoControl& m : kMemos) full.texts[m.field] = storedMemo(m);
        Cave old;
        old.number = "2";
        old.typeEntr = "OLDTYPE";
        Cave unknown;
        unknown.number = "3";
        unknown.typeEntr = "ZZZ";
        Cave none;
        none.number = "4";
        makeTables({full, old, unknown, none});
    }
    static KELMULTILINEEDIT* memo(CAVEDETMAINWIN& w, const MemoControl& m) {
        QWidget* page = m.page == 2 ? static_cast<QWidget*>(w.OTPCAVEDETPAG2WIN) : w.OTPCAVEDETPAG3WIN;
        return page->findChild<KELMULTILINEEDIT*>(QString::fromLatin1(m.control));
    }
    static kv::cavesave::FormValue value(CAVEDETMAINWIN& w, const MemoControl& m) {
        return m.page == 2 ? w.OTPCAVEDETPAG2WIN->formValue(QString::fromLatin1(m.control))
                           : w.OTPCAVEDETPAG3WIN->formValue(QString::fromLatin1(m.control));
    }
    static QStringList entries(const QComboBox& box) {
        QStringList items;
        for (int i = 0; i < box.count(); ++i) items << box.itemText(i) + u'=' + box.itemData(i).toString();
        return items;
    }
};

// By mode: an existing or copied cave shows its twelve texts ("\n" in the edit, CR LF handed to
// the save) and selects its entrance type; a new empty cave shows nothing and no type.
TEST_F(DetailPagesTest, PagesLoadByModeWithLineBreaks) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    for (const char* mode : {"U", "K", "C"}) {
        SCOPED_TRACE(mode);
        const bool fromRecord = *mode != 'C';
        auto w = openDetail(*browser, QString::fromLatin1(mode), 1);
        ASSERT_TRUE(w);
        for (const MemoControl& m : kMemos) {
            SCOPED_TRACE(m.control);
            KELMULTILINEEDIT* e = memo(*w, m);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->toPlainText(), fromRecord ? shownMemo(m) : QString());
            const kv::cavesave::FormValue v = value(*w, m);
            EXPECT_EQ(v.value.toString(), fromRecord ? QString::fromStdString(storedMemo(m)) : QString());
            EXPECT_EQ(v.shown, e->toPlainText());
        }
        KELCOMBOBOX* type = w->OTPCAVEDETPAG2WIN->ODCCBCATYPEENTR;
        EXPECT_EQ(type->currentIndex() >= 0, fromRecord);
        const kv::cavesave::FormValue t = w->OTPCAVEDETPAG2WIN->formValue(QStringLiteral("CBCATYPEENTR"));
        EXPECT_EQ(t.value.toString(), fromRecord ? QStringLiteral("PORCH") : QString());
        EXPECT_EQ(t.shown, fromRecord ? QStringLiteral("Porch") : QString());
    }
}

// A text typed into an edit reaches the save with CR LF; Enter starts a line.
class DetailPagesKeys : public DetailPagesTest {};

TEST_F(DetailPagesKeys, EnterStartsALineInEveryText) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("C"));
    ASSERT_TRUE(w);
    int saves = 0;
    QObject::connect(w->OCCPBSAVE, &QPushButton::clicked, [&saves] { ++saves; });
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    for (const MemoControl& m : kMemos) {
        SCOPED_TRACE(m.control);
        KELMULTILINEEDIT* e = memo(*w, m);
        w->ODCTABCONTROL1->SELECTTAB(m.page == 2 ? QStringLiteral("CAVEDETPAG2WIN") : QStringLiteral("CAVEDETPAG3WIN"));
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("ab"));
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, QStringLiteral("cd"));
        QTest::keyClick(e, Qt::Key_Enter);
        QTest::keyClicks(e, QStringLiteral("e"));
        EXPECT_EQ(e->toPlainText(), QStringLiteral("ab\ncd\ne"));
        EXPECT_EQ(value(*w, m).value.toString(), QStringLiteral("ab\r\ncd\r\ne"));
    }
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(script.boxes().empty());
    w->ENDWINDOW();
}

// Tab runs through a page's controls in their order, then to the key field and the three buttons.
TEST_F(DetailPagesKeys, TabRunsThroughThePageThenTheButtons) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    struct Case {
        const char* page;
        QStringList order;
    };
    const QStringList tail = {"SLECAINTKEY", "PBAFDRUKKEN", "PBSAVE", "ENDWINDOW"};
    const Case cases[] = {
        {"CAVEDETPAG2WIN",
         QStringList{"MLECAHISTORY", "MLECADESCRIP", "CBCATYPEENTR", "MLECAPROTECT", "MLECATODO"} + tail},
        {"CAVEDETPAG3WIN", QStringList{"MLECABIBLIO", "MLECAEQUIP", "MLECAHYDRO", "MLECASIFONS", "MLECASVYCODE",
                                       "MLECAACCESS", "MLECAREMARK", "MLECAINTREST"} +
                               tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        w->ODCTABCONTROL1->SELECTTAB(QString::fromLatin1(c.page));
        QCoreApplication::processEvents();
        QWidget* first = w->findChild<QWidget*>(c.order.front());
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QStringList seen{w->focusWidget() ? w->focusWidget()->objectName() : QString()};
        for (qsizetype i = 1; i < c.order.size(); ++i) {
            QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
            seen << (w->focusWidget() ? w->focusWidget()->objectName() : QString());
        }
        EXPECT_EQ(seen, c.order);
    }
    w->ENDWINDOW();
}

// The entrance types offered: the active ones only, sorted by their text, carrying their codes;
// no typing.
TEST_F(DetailPagesTest, EntranceTypesOfferedAreTheActiveOnesSorted) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("C"));
    ASSERT_TRUE(w);
    KELCOMBOBOX* type = w->OTPCAVEDETPAG2WIN->ODCCBCATYPEENTR;
    EXPECT_FALSE(type->isEditable());
    EXPECT_EQ(type->toolTip(), KELTXT(1076));
    EXPECT_EQ(entries(*type), (QStringList{"Abyss=ABYSS", "Porch=PORCH", "Shaft=SHAFT"}));
}

// A stored type that is not among the active ones is still shown and handed to the save
// unchanged: a deactivated one with its own text, an unknown one as its bare code. No type: none
// selected.
TEST_F(DetailPagesTest, AStoredTypeNotActiveIsShownAndKept) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    struct Case {
        int cave;
        const char* mode;
        const char *code, *shown;
        QStringList entries;
    };
    const Case cases[] = {
        {2, "U", "OLDTYPE", "Old type", {"Abyss=ABYSS", "Old type=OLDTYPE", "Porch=PORCH", "Shaft=SHAFT"}},
        {2, "K", "OLDTYPE", "Old type", {"Abyss=ABYSS", "Old type=OLDTYPE", "Porch=PORCH", "Shaft=SHAFT"}},
        {3, "U", "ZZZ", "ZZZ", {"Abyss=ABYSS", "Porch=PORCH", "Shaft=SHAFT", "ZZZ=ZZZ"}},
        {4, "U", "", "", {"Abyss=ABYSS", "Porch=PORCH", "Shaft=SHAFT"}},
        {2, "C", "", "", {"Abyss=ABYSS", "Porch=PORCH", "Shaft=SHAFT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cave) + c.mode);
        auto w = openDetail(*browser, QString::fromLatin1(c.mode), c.cave);
        ASSERT_TRUE(w);
        KELCOMBOBOX* type = w->OTPCAVEDETPAG2WIN->ODCCBCATYPEENTR;
        EXPECT_EQ(entries(*type), c.entries);
        const kv::cavesave::FormValue v = w->OTPCAVEDETPAG2WIN->formValue(QStringLiteral("CBCATYPEENTR"));
        EXPECT_EQ(v.value.toString(), QString::fromLatin1(c.code));
        EXPECT_EQ(v.shown, QString::fromLatin1(c.shown));
    }
}

// The controls: names, tool tips, group captions bold and red, the labels in the page's own font;
// neither page scrolls.
TEST_F(DetailPagesTest, ControlsCaptionsAndNoScrolling) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    const std::pair<const char*, int> tips[] = {
        {"MLECAHISTORY", 1108}, {"MLECADESCRIP", 1109}, {"MLECAPROTECT", 1330}, {"MLECATODO", 1095},
        {"MLECABIBLIO", 1102},  {"MLECAEQUIP", 1103},   {"MLECAHYDRO", 1104},   {"MLECASIFONS", 1105},
        {"MLECASVYCODE", 1106}, {"MLECAACCESS", 1107},  {"MLECAREMARK", 1332},  {"MLECAINTREST", 1334},
    };
    for (std::size_t i = 0; i < std::size(kMemos); ++i)
        EXPECT_EQ(memo(*w, kMemos[i])->toolTip(), KELTXT(tips[i].second)) << tips[i].first;
    const std::pair<QGroupBox*, int> boxes[] = {
        {w->OTPCAVEDETPAG2WIN->ODCGROUPBOX1, 1079}, {w->OTPCAVEDETPAG2WIN->ODCGROUPBOX2, 1080},
        {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX1, 1096}, {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX2, 1097},
        {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX3, 1100}, {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX4, 1098},
        {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX5, 1099}, {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX6, 1101},
        {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX7, 1331}, {w->OTPCAVEDETPAG3WIN->ODCGROUPBOX8, 1333},
    };
    for (const auto& [box, text] : boxes) {
        SCOPED_TRACE(text);
        EXPECT_EQ(box->title(), KELTXT(text));
        EXPECT_TRUE(box->font().bold());
        EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
    CAVEDETPAG2WIN& p2 = *w->OTPCAVEDETPAG2WIN;
    const std::pair<QLabel*, int> labels[] = {
        {p2.ODCFIXEDTEXT1, 1090}, {p2.ODCFIXEDTEXT8, 1089}, {p2.ODCFIXEDTEXT10, 1329}};
    for (const auto& [l, text] : labels) {
        EXPECT_EQ(l->text(), KELTXT(text));
        EXPECT_FALSE(l->font().bold());
        EXPECT_NE(l->palette().color(QPalette::WindowText), QColor(Qt::red));
    }
    EXPECT_FALSE(memo(*w, kMemos[0])->font().bold());
    for (NEWDATAWINDOW* page :
         {static_cast<NEWDATAWINDOW*>(w->OTPCAVEDETPAG2WIN), static_cast<NEWDATAWINDOW*>(w->OTPCAVEDETPAG3WIN)}) {
        EXPECT_EQ(page->formFrame()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(page->formFrame()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
}

// A larger window: on page 2 both columns widen, in proportion, the History and Description edits
// grow taller while the lower edits and the entrance-type box keep their size; on page 3 all
// eight boxes grow.
TEST_F(DetailPagesTest, PagesFollowTheWindowSize) {
    makePageCaves();
    auto browser = openBrowser();
    ASSERT_TRUE(browser);
    auto w = openDetail(*browser, QStringLiteral("U"), 1);
    ASSERT_TRUE(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    CAVEDETPAG2WIN& p2 = *w->OTPCAVEDETPAG2WIN;
    CAVEDETPAG3WIN& p3 = *w->OTPCAVEDETPAG3WIN;
    auto sizes = [&] {
        std::vector<QSize> s;
        for (QWidget* c :
             std::initializer_list<QWidget*>{p2.ODCGROUPBOX1, p2.ODCGROUPBOX2, p2.ODCMLECAHISTORY, p2.ODCMLECADESCRIP,
                                             p2.ODCCBCATYPEENTR, p2.ODCMLECAPROTECT, p2.ODCMLECATODO})
            s.push_back(c->size());
        for (QGroupBox* b : {p3.ODCGROUPBOX1, p3.ODCGROUPBOX2, p3.ODCGROUPBOX3, p3.ODCGROUPBOX4, p3.ODCGROUPBOX5,
                             p3.ODCGROUPBOX6, p3.ODCGROUPBOX7, p3.ODCGROUPBOX8})
            s.push_back(b->size());
        return s;
    };
    for (const char* page : {"CAVEDETPAG2WIN", "CAVEDETPAG3WIN"}) {
        w->ODCTABCONTROL1->SELECTTAB(QString::fromLatin1(page));
        QCoreApplication::processEvents();
    }
    w->ODCTABCONTROL1->SELECTTAB(QStringLiteral("CAVEDETPAG2WIN"));
    QCoreApplication::processEvents();
    const std::vector<QSize> before = sizes();
    w->resize(w->size() + QSize(300, 200));
    for (const char* page : {"CAVEDETPAG3WIN", "CAVEDETPAG2WIN"}) {
        w->ODCTABCONTROL1->SELECTTAB(QString::fromLatin1(page));
        QCoreApplication::processEvents();
    }
    p3.resize(p2.size());
    QCoreApplication::processEvents();
    const std::vector<QSize> after = sizes();
    const int historyGrowth = after[0].width() - before[0].width();
    const int descriptionGrowth = after[1].width() - before[1].width();
    EXPECT_GT(historyGrowth, 0);
    EXPECT_GT(descriptionGrowth, historyGrowth);  // the wider column takes the larger share
    EXPECT_GT(after[2].height(), before[2].height());
    EXPECT_GT(after[3].height(), before[3].height());
    EXPECT_EQ(after[4], before[4]);
    for (int i : {5, 6}) {
        EXPECT_EQ(after[i].height(), before[i].height());
        EXPECT_GT(after[i].width(), before[i].width());
    }
    for (std::size_t i = 7; i < after.size(); ++i) {
        EXPECT_GT(after[i].width(), before[i].width()) << i;
        EXPECT_GT(after[i].height(), before[i].height()) << i;
    }
    w->ENDWINDOW();
}

}  // namespace
}  // namespace detailtest
