// The detail dialog by the keyboard, shown for real: the first focus (the code for a new code, the
// description for an existing one), capitals as typed, Tab to the description, Return saves.
#include <QApplication>
#include <QTest>

#include "codetables_fixture.h"

namespace {

using codestest::Kind;

class CodeTableFocusTest : public codestest::CodeTableTest {};

TEST_F(CodeTableFocusTest, NewCodesAreTypedAndSavedByKeys) {
    makeTables();
    auto w = openList(Kind::Perspectives);
    ASSERT_TRUE(w->opened());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));

    w->LNEWRECORD = true;
    auto d = kv::CodeDetailDialog::create(w.get(), w->codeServer());
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->ODCSLECODE));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("fair"));
    EXPECT_EQ(d->ODCSLECODE->text(), QStringLiteral("FAIR"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->ODCSLEDESCR));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Fair enough"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!d->isVisible());
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_FALSE(w->LNEWRECORD);
    const auto rows = codestest::liveRecords("PERSPECT");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().at("PPCODE"), "FAIR");
    EXPECT_EQ(rows.back().at("PPDESCFR"), "Fair enough");

    // An existing code (the first in code order, FAIR) opens with the focus on its description;
    // Escape closes without a save.
    w->grid()->GOTOP();
    auto e = kv::CodeDetailDialog::create(w.get(), w->codeServer());
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e->ODCSLEDESCR));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!e->isVisible());
    EXPECT_EQ(codestest::liveRecords("PERSPECT").size(), 3u);
    EXPECT_EQ(codestest::liveRecords("PERSPECT").back().at("PPDESCFR"), "Fair enough");
}

}  // namespace
