// The first detail page by the keyboard: Tab runs through the data controls in id order, and the
// history boxes open their lists on entry, all but the work code.
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include "cavedetail/cavedetpag1win.h"
#include "common/editstr.h"
#include "tests/cavedetail/cavedetail_fixture_test.h"
#include "ui/inputhistory.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kelsinglelineedit.h"

namespace page1keys {

class Page1Keys : public detailtest::DetailTest {
protected:
    std::unique_ptr<CAVEBROWSERWIN> browser;
    std::unique_ptr<CAVEDETMAINWIN> detail;

    CAVEDETPAG1WIN* showDetail() {
        browser = openBrowser();
        if (!browser) return nullptr;
        detail = openDetail(*browser, QStringLiteral("U"), 1);
        if (!detail) return nullptr;
        detail->show();
        detail->activateWindow();
        if (!QTest::qWaitForWindowActive(detail.get())) return nullptr;
        return detail->OTPCAVEDETPAG1WIN;
    }
    // The page's control that holds the focus (an editable box's edit part counts as the box).
    static int focusedId(CAVEDETPAG1WIN& p) {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            for (int id = 100; id <= 186; ++id)
                if (p.controlById(id) == w) return id;
        return 0;
    }
};

TEST_F(Page1Keys, TabRunsFromTheNumberToTheCheckBoxInIdOrder) {
    makeCaves(1);
    CAVEDETPAG1WIN* p = showDetail();
    ASSERT_TRUE(p);
    p->control<KELSINGLELINEEDIT>("SLECANUMBER")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedId(*p) == 100; }));
    for (int want = 101; want <= 140; ++want) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedId(*p), want);  // the map button and the read-only date included
    }
    // Shift+Tab goes back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedId(*p), 139);
}

TEST_F(Page1Keys, HistoryBoxesOpenTheirListOnEntryButTheWorkCodeDoesNot) {
    makeCaves(1);
    ASSERT_TRUE(openEditStr());
    for (const char* box : {"CBCALOCAL", "CBCAWORKCODE"})
        for (const char* s : {"ONE", "TWO"})
            ASSERT_TRUE(ui::rememberString(ui::historyServer(), QStringLiteral("CAVEDETPAG1WIN"), QLatin1String(box),
                                           QLatin1String(s)));
    ASSERT_TRUE(KELAPPOBJ()->GLOOEDITSTRSRV->COMMIT());
    CAVEDETPAG1WIN* p = showDetail();
    ASSERT_TRUE(p);
    p->control<KELSINGLELINEEDIT>("SLECAWORKDESC")->setFocus(Qt::OtherFocusReason);  // 137, after the work code
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focusedId(*p), 136);
    QCoreApplication::processEvents();
    EXPECT_FALSE(p->control<KELCOMBOBOXAUTO>("CBCAWORKCODE")->view()->isVisible());

    p->control<KELCOMBOBOX>("CBCACYCODE")->setFocus(Qt::OtherFocusReason);  // 116, before the place
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(focusedId(*p), 117);
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->view()->isVisible(); }));
    p->control<KELCOMBOBOXAUTO>("CBCALOCAL")->hidePopup();
}

}  // namespace page1keys
