// The number edit: what a field of a width and decimals holds in the decimal symbol in force, the
// typed text kept as typed, and the refusal with its message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cmath>

#include "tests/support/qt_test.h"
#include "ui/numbersle.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace {

TEST(FieldNumber, HoldsExactlyWhatTheFieldKeepsInTheSymbolInForce) {
    struct Case {
        const char* text;
        int width, decimals;
        char symbol;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"12.5", 7, 1, '.', 12.5},
        {"12,5", 7, 1, '.', std::nullopt},  // the comma is no symbol here
        {"12,5", 7, 1, ',', 12.5},
        {"12.5", 7, 1, ',', std::nullopt},
        {"  -3.0 ", 7, 1, '.', -3.0},
        {"", 7, 1, '.', 0.0},
        {"   ", 7, 1, '.', 0.0},
        {"12.", 7, 1, '.', 12.0},
        {".5", 7, 1, '.', 0.5},
        {"-", 7, 1, '.', std::nullopt},
        {".", 7, 1, '.', std::nullopt},
        {"1e309", 7, 1, '.', std::nullopt},
        {"1e5", 12, 4, '.', std::nullopt},
        {"1.2.3", 7, 2, '.', std::nullopt},
        {"12.34", 7, 1, '.', std::nullopt},  // more decimals than kept
        {"99999.9", 7, 1, '.', 99999.9},
        {"100000", 7, 1, '.', std::nullopt},
        {"-9999.9", 7, 1, '.', -9999.9},
        {"-99999.9", 7, 1, '.', std::nullopt},
        {"123456789012345", 7, 1, '.', std::nullopt},  // 15 digits are never cut to 7
        {"1234567.1234", 12, 4, '.', 1234567.1234},
        {"12345678", 12, 4, '.', std::nullopt},
        {"12", 9, 0, '.', 12.0},
        {"12.", 9, 0, '.', std::nullopt},
        {"1 000", 9, 0, '.', std::nullopt},
        {"+5", 7, 1, '.', std::nullopt},
        {"0x10", 7, 1, '.', std::nullopt},
        {"٣", 7, 1, '.', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " N" + std::to_string(c.width) + "." + std::to_string(c.decimals) + " " +
                     c.symbol);
        const std::optional<double> got =
            ui::fieldNumber(QString::fromUtf8(c.text), c.width, c.decimals, QChar::fromLatin1(c.symbol));
        ASSERT_EQ(got.has_value(), c.number.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.number);
        }
    }
}

class NumberEdit : public ::testing::Test {
protected:
    winlib::ModalScript script;
};

// What is typed or pasted stays as it is; what the field cannot hold yields no number and is
// refused with a message naming it.
TEST_F(NumberEdit, KeepsTheTypedTextAndRefusesWhatTheFieldCannotHold) {
    NUMBERSLE depth(nullptr, QStringLiteral("SLECADEPTH"), 7, 1);
    depth.setAccessibleName(QStringLiteral("Total depth"));
    for (const char* typed : {"12,5", "1e309", "1.2.3", "123456789012345"}) {
        SCOPED_TRACE(typed);
        depth.clear();
        QTest::keyClicks(&depth, QLatin1String(typed));
        EXPECT_EQ(depth.text(), QLatin1String(typed));
        EXPECT_FALSE(depth.ACCEPTABLE());
        EXPECT_TRUE(std::isnan(depth.VALUE()));
        script.clear();
        script.answer(winlib::BoxOk);
        EXPECT_FALSE(depth.CHECKVALUE());
        ASSERT_EQ(script.boxes().size(), 1u);
        const QString said = script.boxes()[0].request.text;
        EXPECT_TRUE(
            said.startsWith(u'"' + QLatin1String(typed) + QStringLiteral("\" is not a number that Total depth")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("from -9999.9 to 99999.9"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("\".\""))) << said.toStdString();
        EXPECT_EQ(depth.selectedText(), depth.text());
    }
    // A paste is kept whole too (no length limit cuts it).
    depth.clear();
    QApplication::clipboard()->setText(QStringLiteral("123456789012345"));
    depth.paste();
    EXPECT_EQ(depth.text(), QStringLiteral("123456789012345"));
    // Mended, it is taken without a word.
    depth.setText(QStringLiteral("12.5"));
    script.clear();
    EXPECT_TRUE(depth.CHECKVALUE());
    EXPECT_TRUE(script.boxes().empty());
    EXPECT_DOUBLE_EQ(depth.VALUE(), 12.5);
    EXPECT_TRUE(depth.accessibleDescription().isEmpty());
    depth.setText(QStringLiteral("12,5"));
    EXPECT_TRUE(depth.accessibleDescription().contains(QStringLiteral("12,5")));
}

// With a decimal comma in force the comma is the symbol, both ways.
TEST_F(NumberEdit, FollowsTheDecimalSymbolInForce) {
    const xb::SettingGuard<char> comma(xb::settings().decimalSeparator, ',');
    NUMBERSLE x(nullptr, QStringLiteral("SLECAXCOORD"), 12, 4);
    QTest::keyClicks(&x, QStringLiteral("207,4801"));
    EXPECT_TRUE(x.ACCEPTABLE());
    EXPECT_DOUBLE_EQ(x.VALUE(), 207.4801);
    x.setVALUE(96.3);
    EXPECT_EQ(x.text(), QStringLiteral("96,3000"));
    x.setText(QStringLiteral("96.3"));
    EXPECT_FALSE(x.ACCEPTABLE());
    EXPECT_TRUE(x.REFUSAL().contains(QStringLiteral("\",\""))) << x.REFUSAL().toStdString();
    NUMBERSLE zone(nullptr, QStringLiteral("SLECSINDEX"), 2, 0);
    zone.setText(QStringLiteral("3,5"));
    EXPECT_TRUE(zone.REFUSAL().contains(QStringLiteral("whole numbers from -9 to 99"))) << zone.REFUSAL().toStdString();
}

}  // namespace
