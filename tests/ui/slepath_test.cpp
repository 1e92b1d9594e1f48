// The path edit: shortened without the focus, whole with it; and the dialog units.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

#include "tests/support/qt_test.h"
#include "ui/dialogunits.h"
#include "ui/slepath.h"

namespace {

// Each doubled backslash is a single one in the string. The part after the last of them, the file
// name, is the last to be cut when the path is shortened.
const QString kLong = QStringLiteral("C:\\Speleo\\Belgium\\Namur\\Han-sur-Lesse\\Grotte de Han\\Topo\\plan-1987.dbf");

TEST(CompactPath, KeepsTheStartAnEllipsisAndTheFileName) {
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics m(font);
    struct Case {
        QString path;
        int width;
        std::function<void(const QString&)> check;
    };
    // The limits are measured with the same metrics that compactPath gets, so the cases do not
    // depend on pixel numbers for a particular font.
    const int full = m.horizontalAdvance(kLong);
    // The first four go from wide to narrow: the whole path, its start with the file name, the
    // file name alone after an ellipsis, and at last the file name itself cut to "plan...". A text
    // exactly as wide as the limit still fits. The fifth shows that a forward slash separates as
    // well, and the last that an empty path stays empty.
    const Case cases[] = {
        {kLong, full, [](const QString& s) { EXPECT_EQ(s, kLong); }},
        {kLong, full / 2,
         [&](const QString& s) {
             EXPECT_TRUE(s.startsWith(QStringLiteral("C:\\Speleo"))) << s.toStdString();
             EXPECT_TRUE(s.endsWith(QStringLiteral("...\\plan-1987.dbf"))) << s.toStdString();
             EXPECT_LE(m.horizontalAdvance(s), full / 2);
         }},
        {kLong, m.horizontalAdvance(QStringLiteral("...\\plan-1987.dbf")),
         [](const QString& s) { EXPECT_EQ(s, QStringLiteral("...\\plan-1987.dbf")); }},
        {kLong, m.horizontalAdvance(QStringLiteral("plan...")),
         [](const QString& s) { EXPECT_EQ(s, QStringLiteral("plan...")); }},
        {QStringLiteral("/home/cave/data/CAVEMAIN.DBF"),
         m.horizontalAdvance(QStringLiteral("/home...")) + m.horizontalAdvance(QStringLiteral("/CAVEMAIN.DBF")),
         [](const QString& s) { EXPECT_EQ(s, QStringLiteral("/home.../CAVEMAIN.DBF")); }},
        {QString(), 10, [](const QString& s) { EXPECT_EQ(s, QString()); }},
    };
    for (const Case& c : cases) c.check(ui::compactPath(c.path, m, c.width));
}

TEST(SlePath, ShowsAtMost259CharactersShortened) {
    SLEPATH edit;
    edit.setText(QString(300, u'a') + QStringLiteral("\\end.txt"));
    // A million pixels rules out any shortening for width, so only the limit on length acts. It
    // keeps the first 259 of 308 characters, which drops the file name and adds no ellipsis.
    const QString shown = edit.shortenedText(1'000'000);
    EXPECT_EQ(shown, QString(259, u'a'));
}

// Focus decides what the control paints: a picture with and without it.
TEST(SlePathFocus, WholeTextWithTheFocusShortenedWithout) {
    QWidget window;
    auto* edit = new SLEPATH(&window);
    // Takes the focus away from the path edit, which could otherwise be the one to get it when the
    // window opens.
    auto* other = new QLineEdit(&window);
    edit->setGeometry(0, 0, 160, 24);
    other->setGeometry(0, 30, 160, 24);
    edit->setText(kLong);
    window.show();
    window.activateWindow();
    // Only a widget in the active window can have the focus; without this the waits for hasFocus()
    // below would fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    const QImage unfocused = edit->grab().toImage();
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    // Brings the start of the path into view, so that the two pictures do not differ merely
    // because the text is scrolled to its end.
    edit->setCursorPosition(0);
    const QImage focused = edit->grab().toImage();
    EXPECT_NE(unfocused, focused);
    EXPECT_EQ(edit->text(), kLong) << "the text itself is never shortened";
    // Only the background without text.
    edit->setText(QString());
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }));
    const QImage empty = edit->grab().toImage();
    // A plain QLineEdit of the same size supplies the expected background. Only the middle pixel
    // is compared, well away from the frame.
    QLineEdit plain(&window);
    plain.setGeometry(edit->geometry());
    EXPECT_EQ(empty.pixel(empty.width() / 2, empty.height() / 2),
              plain.grab().toImage().pixel(empty.width() / 2, empty.height() / 2));
}

TEST(DialogUnits, QuarterAverageWidthAndEighthHeight) {
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const ui::DialogUnits du(font);
    const QFontMetrics m(font);
    // The average over 52 letters, rounded to the nearest pixel by adding half of the divisor
    // first: a total of 390 gives (390 + 26) / 52 = 8, where plain division would give 7.
    const int avg =
        (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
    EXPECT_EQ(du.baseWidth(), avg);
    EXPECT_EQ(du.baseHeight(), m.height());
    EXPECT_EQ(du.x(4), avg);
    EXPECT_EQ(du.y(8), m.height());
    EXPECT_EQ(du.x(0), 0);
    // Four units across make one base width and eight down one base height, so 8 by 16 units are
    // two of each.
    EXPECT_EQ(du.rect(4, 8, 8, 16), QRect(avg, m.height(), 2 * avg, 2 * m.height()));
}

TEST(DialogUnits, FixedFontsAreDejaVuSansMonoOthersTheSystemFont) {
    const struct {
        const char* face;
        bool fixed;
    } cases[] = {{"Courier New", true},    {"courier", true},        {"Fixedsys", true},
                 {"Lucida Console", true}, {"MS Sans Serif", false}, {"Microsoft Sans Serif", false},
                 {"Tahoma", false}};
    // Asked for at run time because the general font differs from one system to another.
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (const auto& c : cases) {
        // The face is compared without regard to case, as "courier" shows, and the point size is
        // kept whichever family is chosen.
        const QFont f = ui::layoutFont(QString::fromLatin1(c.face), 9);
        EXPECT_EQ(f.family(), c.fixed ? QStringLiteral("DejaVu Sans Mono") : system) << c.face;
        EXPECT_EQ(f.pointSize(), 9);
    }
}

}  // namespace
