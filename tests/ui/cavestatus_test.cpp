// The application icon and the exploration-status icons: each class finds its own picture, and the
// status list holds exactly O, /, X, *, ? in that order, each with its text and its own icon.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QSet>
#include <cmath>
#include <memory>

#include "common/texts.h"
#include "tests/support/app_test.h"
#include "tests/support/qt_test.h"
#include "ui/cavestatus.h"
#include "ui/iconclasses.h"
#include "ui/pictures.h"

namespace {

// Mean difference of the channels (alpha included) of two pictures of the same size.
double distance(const QImage& a, const QImage& b) {
    // Both pictures go to one pixel format first, so a different storage format alone does not
    // count as a difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 255 is the largest mean four 8-bit channels can give, so pictures of unequal size fail each
    // "less than" check. They would pass a "greater than" check, which is why the status test
    // checks the size of the shown icon on its own.
    if (x.size() != y.size()) return 255;
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    // The sum covers four channels per pixel. A single pixel whose alpha alone differs by 8 gives
    // 8 / 4 = 2. Two empty pictures would give 0 / 0, and that NaN fails "less than" and "greater
    // than" alike.
    return sum / (4.0 * x.width() * x.height());
}

// The reference for a 16 x 16 icon. Ignoring the aspect ratio makes the result exactly 16 x 16,
// the size distance() needs for a real comparison.
QImage small(const char* resource) {
    return ui::resourcePicture(QLatin1String(resource)).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

using Language = kvtest::UsingLanguage;

TEST(ProgramIcons, EachClassLoadsItsOwnPictureAt32) {
    std::vector<std::pair<const char*, QImage>> loaded;
// KV_PROGRAM_ICON_CLASSES expands this once per class. Only CLASS is used: its name labels the
// failure messages, and a temporary object supplies the picture.
#define KV_LOAD(CLASS, NAME, SIZE) loaded.emplace_back(#CLASS, CLASS().pixmap().toImage());
    KV_PROGRAM_ICON_CLASSES(KV_LOAD)
#undef KV_LOAD
    ASSERT_EQ(loaded.size(), 6u);
    // The pictures are compared by their raw bytes. Two identical ones would collapse into one
    // entry and leave fewer than six.
    QSet<QByteArray> distinct;
    for (const auto& [name, image] : loaded) {
        EXPECT_EQ(image.size(), QSize(32, 32)) << name;
        EXPECT_TRUE(image.hasAlphaChannel()) << name << " has no mask";
        // This QByteArray constructor copies the bytes, so the set does not point into the images.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 6) << "two classes show the same picture";
    // Being distinct does not prove that a class has the right picture, so one class is also
    // compared with its named resource.
    EXPECT_LT(distance(ui::resourcePicture(QStringLiteral("a0_appicon")), A0_APPICON().pixmap().toImage()), 1.0);
}

TEST(CaveStatus, FiveCodesInOrderEachWithItsTextAndIcon) {
    struct Case {
        const char* library;
        const char* texts[5];
    };
    // The texts stand in the order of codes[] and icons[] below, since one index n reads all
    // three. They hold accented letters in UTF-8, hence fromUtf8 in the comparison.
    const Case cases[] = {
        {"KVEnglish.DLL", {"Found, not explored", "In exploration", "Finished", "Blocked with snow", "Not known"}},
        {"KVFrench.DLL",
         {"Repérée, non explorée", "En cours d'exploration", "Terminée", "Bouchée par la neige", "Inconnu"}},
        {"KVSpanish.DLL",
         {"Localizada, sin explorar", "En exploración", "Terminada", "Obstruida por la nieve", "Desconocido"}},
    };
    const char* codes[] = {"O", "/", "X", "*", "?"};
    const char* icons[] = {"ICOREPERE", "ICOINEXPLO", "ICOTERMINE", "ICONEVE", "ICOINCONNU"};
    for (const Case& c : cases) {
        // Declared inside the loop, the language object lives through all checks of its case, and
        // both the items and the list are built after it.
        const Language language(c.library);
        ASSERT_TRUE(language.loaded()) << c.library;
        const auto items = ui::caveStatusItems();
        // The counts are asserted, not just expected, because the loop below indexes five entries
        // without further checks.
        ASSERT_EQ(items.size(), 5u);
        QComboBox list;
        ui::fillCaveStatusList(&list);
        ASSERT_EQ(list.count(), 5);
        EXPECT_EQ(list.iconSize(), QSize(16, 16));
        for (int n = 0; n < 5; ++n) {
            EXPECT_EQ(items[n].code, QLatin1String(codes[n]));
            EXPECT_EQ(items[n].text, QString::fromUtf8(c.texts[n])) << c.library << ' ' << codes[n];
            EXPECT_EQ(QLatin1String(ui::caveStatuses()[n].iconClass), QLatin1String(icons[n]));
            // Its own picture at 16 x 16, and none of the other four.
            const QImage shown = items[n].icon.pixmap(16, 16).toImage();
            EXPECT_EQ(shown.size(), QSize(16, 16));
            // Each shown icon is measured against all five references. The gap between the limits
            // 1.5 and 5.0 leaves room for scaling differences but not for a swapped icon.
            for (int m = 0; m < 5; ++m) {
                if (m == n) {
                    EXPECT_LT(distance(shown, small(icons[m])), 1.5) << codes[n];
                } else {
                    // Four share the red ring and differ by their sign only.
                    EXPECT_GT(distance(shown, small(icons[m])), 5.0) << codes[n] << " looks like " << icons[m];
                }
            }
            EXPECT_EQ(list.itemText(n), items[n].text);
            EXPECT_EQ(list.itemData(n).toString(), QLatin1String(codes[n]));
            EXPECT_FALSE(list.itemIcon(n).isNull());
        }
    }
}

TEST(CaveStatus, OnlyTheFiveCodesHaveAnIcon) {
    for (const char* code : {"O", "/", "X", "*", "?"}) {
        const auto icon = ui::caveStatusIcon(QLatin1String(code));
        // A null icon has to end the test here, as the next line dereferences it.
        ASSERT_NE(icon, nullptr) << code;
        EXPECT_EQ(icon->size(), QSize(32, 32)) << code;
    }
    // The match is exact: lower case, added blanks, a longer text and the empty code all give a
    // null icon.
    for (const char* other : {"", " ", "o", "x", "O ", "OX", "0", "-"})
        EXPECT_EQ(ui::caveStatusIcon(QLatin1String(other)), nullptr) << '"' << other << '"';
}

}  // namespace
