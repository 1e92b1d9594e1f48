// The main window's navigation bar: five groups and sixteen items in order, with their names,
// captions in the three languages and pictures, CAVEMANAG open, every item calling the command of
// its name; and the stored width with its lower bound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <cmath>
#include <memory>

#include "common/settings.h"
#include "common/texts.h"
#include "shell/navigationbar.h"
#include "tests/support/app_test.h"
#include "tests/support/qt_test.h"
#include "ui/commands.h"
#include "ui/outlookbar.h"
#include "ui/pictures.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace {

// Stands in for the main window: records the commands the bar calls.
class Commands : public QWidget, public ui::CommandOwner {
    Q_OBJECT
public:
    // Q_INVOKABLE enters the method in the meta-object, where it can be called by its name as a
    // string. It records that same name, so the calls can be compared directly with the names of
    // the items clicked.
    Q_INVOKABLE void OPENCAVEBROWSERWIN() { calls << QStringLiteral("OPENCAVEBROWSERWIN"); }
    Q_INVOKABLE void OPENTEXTWIZSTEP1WIN() { calls << QStringLiteral("OPENTEXTWIZSTEP1WIN"); }
    // The default argument makes moc register two signatures, one with the file and one without.
    // The file is appended to the name, so a call that passed a file would record a string that is
    // not an item's name and would fail the comparison.
    Q_INVOKABLE void OPENIMPORTWIZWIN(const QString& file = QString()) {
        calls << QStringLiteral("OPENIMPORTWIZWIN") + file;
    }
    Q_INVOKABLE void OPENLANDCODESWIN() { calls << QStringLiteral("OPENLANDCODESWIN"); }
    Q_INVOKABLE void OPENCORSYSWIN() { calls << QStringLiteral("OPENCORSYSWIN"); }
    Q_INVOKABLE void OPENPERSPECTWIN() { calls << QStringLiteral("OPENPERSPECTWIN"); }
    Q_INVOKABLE void OPENTYPEENTRWIN() { calls << QStringLiteral("OPENTYPEENTRWIN"); }
    Q_INVOKABLE void OPENAUTOTYPEWIN() { calls << QStringLiteral("OPENAUTOTYPEWIN"); }
    Q_INVOKABLE void OPENSAVERESTOREWIN() { calls << QStringLiteral("OPENSAVERESTOREWIN"); }
    Q_INVOKABLE void ONCALLREINDEX() { calls << QStringLiteral("ONCALLREINDEX"); }
    Q_INVOKABLE void OPENCONVERTLINKSWIN() { calls << QStringLiteral("OPENCONVERTLINKSWIN"); }
    Q_INVOKABLE void OPENWORKLINKSWIN() { calls << QStringLiteral("OPENWORKLINKSWIN"); }
    Q_INVOKABLE void OPENSETUPWIN() { calls << QStringLiteral("OPENSETUPWIN"); }
    Q_INVOKABLE void OPENMANUAL() { calls << QStringLiteral("OPENMANUAL"); }
    Q_INVOKABLE void OPENWHATSNEW() { calls << QStringLiteral("OPENWHATSNEW"); }
    Q_INVOKABLE void OPENABOUTWIN() { calls << QStringLiteral("OPENABOUTWIN"); }
    // The recorded text starts with a prefix that is in no item's name, so a command that ends up
    // here cannot be mistaken for a matching one.
    void NOMETHOD(const QString& name) override { calls << QStringLiteral("NOMETHOD ") + name; }
    QStringList calls;
};

using Language = kvtest::UsingLanguage;

// Mean difference of the channels of two pictures of the same size.
double distance(const QImage& a, const QImage& b) {
    // One common format first, so that the four channels of 8 bits are compared alike whatever
    // format the pictures came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    // 255 is the largest mean there can be, so pictures that cannot be compared fail any smaller
    // limit. The null check also keeps two empty pictures, whose sizes are equal, from reaching
    // the division by zero below.
    if (x.size() != y.size() || x.isNull()) return 255;
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    // Four channels per pixel: for 32 by 32 pixels the divisor is 4096, so the limit of 1.5 used
    // below allows a summed difference of just under 6144.
    return sum / (4.0 * x.width() * x.height());
}

// Exactly one of group and item is set in a row. Which one it is decides the image list and the
// picture size the row is checked against.
struct Row {
    const char* group;  // set on a group's header row
    const char* item;  // set on an item row
    // The number counts from 1 in the list of the row's kind: small pictures for headers, large
    // ones for items. The same number therefore means different pictures: 1 is A0_APPICON on a
    // header but REINDEX32 on an item.
    int image;
    const char* picture;  // the icon class of that image
    const char* en;
    const char* fr;
    const char* es;
};
// The bar from top to bottom: each group's header, then its items.
const Row kRows[] = {
    {"CAVEMANAG", nullptr, 1, "A0_APPICON", "Manage Caves", "Gérer les cavités", "Gestionar cavidades"},
    {nullptr, "OPENCAVEBROWSERWIN", 3, "A0_APPICON", "Table of caves", "Table des cavités", "Tabla de cavidades"},
    {"IMPORT", nullptr, 2, "UNDOUP", "Import functions", "Fonctions d'import", "Funciones de importación"},
    {nullptr, "OPENTEXTWIZSTEP1WIN", 8, "TXT2DBF32", "Text Conversion Wizard", "Assistant de conversion de texte",
     "Asistente de conversión de texto"},
    {nullptr, "OPENIMPORTWIZWIN", 5, "WIJZIG32", "Import Wizard", "Assistant d'import", "Asistente de importación"},
    {"PARAMETRES", nullptr, 3, "WINDOW_3_32", "Maintenance", "Maintenance", "Mantenimiento"},
    {nullptr, "OPENLANDCODESWIN", 2, "WINDOW_2_32", "Country codes", "Codes de pays", "Códigos de país"},
    {nullptr, "OPENCORSYSWIN", 2, "WINDOW_2_32", "Coordinate Systems", "Systèmes de coordonnées",
     "Sistemas de coordenadas"},
    {nullptr, "OPENPERSPECTWIN", 2, "WINDOW_2_32", "Perspectives codes", "Codes de perspectives",
     "Códigos de perspectivas"},
    {nullptr, "OPENTYPEENTRWIN", 2, "WINDOW_2_32", "Types of Entrances", "Types d'entrée", "Tipos de boca"},
    {nullptr, "OPENAUTOTYPEWIN", 2, "WINDOW_2_32", "Maintenance Autotype strings", "Gestion des saisies automatiques",
     "Mantenimiento de textos de autocompletado"},
    {"TOOLS", nullptr, 4, "CONFIG32", "Tools", "Outils", "Herramientas"},
    {nullptr, "OPENSAVERESTOREWIN", 10, "DISKETTE32", "Backup/restore the files", "Sauvegarder/restaurer les fichiers",
     "Copia de seguridad/restaurar archivos"},
    {nullptr, "ONCALLREINDEX", 1, "REINDEX32", "Re-indexing", "Réindexation", "Reindexación"},
    {nullptr, "OPENCONVERTLINKSWIN", 4, "ZOEKENUP", "Convert links", "Convertir les liens", "Convertir enlaces"},
    {nullptr, "OPENWORKLINKSWIN", 4, "ZOEKENUP", "Work with links", "Travailler sur les liens", "Trabajar con enlaces"},
    {nullptr, "OPENSETUPWIN", 7, "SWISSKNIFE32", "Configuration", "Configuration", "Configuración"},
    {"HELP", nullptr, 5, "HELP32", "Help", "Aide", "Ayuda"},
    {nullptr, "OPENMANUAL", 6, "ONLINEHELP32", "Open the online help", "Ouvrir l'aide en ligne",
     "Abrir la ayuda en línea"},
    {nullptr, "OPENWHATSNEW", 9, "NEWDOCUP", "What's New?", "Quoi de neuf ?", "¿Qué hay de nuevo?"},
    {nullptr, "OPENABOUTWIN", 11, "INFO32", "About", "À propos", "Acerca de"},
};

// The bar is built afresh for each language, flattened into one list from top to bottom and
// compared row by row with kRows. A new group or item needs its row there at the same place.
TEST(NavigationBar, GroupsAndItemsInOrderWithCaptionsOfEachLanguageAndTheirPictures) {
    struct Case {
        const char* library;
        // A pointer to member picks the caption column of a language, so one loop serves the
        // three: row.*c.caption reads row.fr when the case holds &Row::fr.
        const char* Row::*caption;
    };
    for (const Case c :
         {Case{"KVEnglish.DLL", &Row::en}, Case{"KVFrench.DLL", &Row::fr}, Case{"KVSpanish.DLL", &Row::es}}) {
        SCOPED_TRACE(c.library);
        // Declared before the bar, so the language is in place when the captions are fetched, and
        // it outlives the bar because locals are destroyed in reverse order.
        const Language language(c.library);
        ASSERT_TRUE(language.loaded());
        Commands owner;
        OUTLOOKBARDLG bar(&owner);
        kv::fillNavigationBar(bar);

        EXPECT_EQ(bar.largeImages().size(), 32);
        // The capacity is not the number of pictures held: the large list has room for 23 and
        // holds 11, while the small one is full with 5.
        EXPECT_EQ(bar.largeImages().capacity(), 23);
        EXPECT_EQ(bar.largeImages().count(), 11);
        EXPECT_EQ(bar.smallImages().size(), 16);
        EXPECT_EQ(bar.smallImages().capacity(), 5);
        EXPECT_EQ(bar.smallImages().count(), 5);
        ASSERT_NE(bar.openHeader(), nullptr);
        EXPECT_EQ(bar.openHeader()->NAME(), QStringLiteral("CAVEMANAG"));

        // The bar from top to bottom, as rows of the table.
        std::vector<const OUTLOOKBARBUTTON*> shown;
        for (const OUTLOOKBARHEADER* h : bar.headers()) {
            shown.push_back(h);
            for (const OUTLOOKBARITEM* i : h->items()) shown.push_back(i);
        }
        // This must stop the test on a mismatch, since the loop below indexes kRows by the
        // position in shown. Five headers and sixteen items make 21 rows.
        ASSERT_EQ(shown.size(), std::size(kRows));
        EXPECT_EQ(bar.headers().size(), 5);
        for (std::size_t n = 0; n < shown.size(); ++n) {
            const Row& row = kRows[n];
            const OUTLOOKBARBUTTON* b = shown[n];
            const bool header = row.group != nullptr;
            EXPECT_EQ(b->NAME(), QLatin1String(header ? row.group : row.item));
            EXPECT_EQ(b->objectName(), b->NAME());
            EXPECT_EQ(b->CAPTION(), QString::fromUtf8(row.*c.caption)) << row.item;
            EXPECT_EQ(b->accessibleName(), b->CAPTION());
            EXPECT_EQ(b->IMAGE(), row.image) << b->NAME().toStdString();
            const OUTLOOKBARIMAGELIST& list = header ? bar.smallImages() : bar.largeImages();
            const int side = header ? 16 : 32;
            // The expected picture is the resource scaled to the list's size. The aspect ratio is
            // ignored so that the result is exactly side by side pixels; otherwise distance would
            // return 255 for a picture that is not square.
            const QImage own = ui::resourcePicture(QLatin1String(row.picture))
                                   .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(distance(list.image(row.image).toImage(), own), 1.5)
                << b->NAME().toStdString() << " does not show " << row.picture;
        }
    }
}

// Real mouse clicks go through each group in turn, and the names of the items clicked are gathered
// to compare with what the owner recorded, order included.
TEST(NavigationBar, EveryItemCallsTheCommandOfItsName) {
    winlib::ModalScript script;
    Commands owner;
    auto* bar = new OUTLOOKBARDLG(&owner, &owner);
    kv::fillNavigationBar(*bar);
    owner.resize(175, 700);
    owner.show();
    // Visibility is asserted below, and a child counts as visible only when its ancestors are
    // shown too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QStringList expected;
    for (OUTLOOKBARHEADER* h : bar->headers()) {
        // CAVEMANAG is already open when the bar is filled, so this click must also leave an open
        // group open.
        QTest::mouseClick(h, Qt::LeftButton, {}, h->rect().center());
        // Events posted by the click are handled first, so that the group's items are shown and
        // laid out before they are clicked.
        QApplication::processEvents();
        ASSERT_TRUE(h->isOpen()) << h->NAME().toStdString();
        for (OUTLOOKBARITEM* i : h->items()) {
            ASSERT_TRUE(i->isVisible()) << i->NAME().toStdString();
            QTest::mouseClick(i, Qt::LeftButton, {}, i->rect().center());
            expected << i->NAME();
        }
    }
    // The import wizard is asked for without a file.
    EXPECT_EQ(owner.calls, expected);
    // The fixed number guards the comparison above, which would also hold if both lists were
    // empty.
    EXPECT_EQ(owner.calls.size(), 16);
    EXPECT_TRUE(script.boxes().empty());

    // The cave table's item, greyed while that window is open, calls nothing.
    owner.calls.clear();
    // The loop above left HELP, the last group, open; the cave group has to be opened again before
    // its item can be clicked.
    ASSERT_TRUE(bar->SETOPENHEADER(QStringLiteral("CAVEMANAG")));
    ASSERT_TRUE(bar->DISABLEITEM(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG")));
    OUTLOOKBARITEM* caves = bar->item(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG"));
    QTest::mouseClick(caves, Qt::LeftButton, {}, caves->rect().center());
    EXPECT_TRUE(owner.calls.isEmpty());
    ASSERT_TRUE(bar->ENABLEITEM(QStringLiteral("OPENCAVEBROWSERWIN"), QStringLiteral("CAVEMANAG")));
    QTest::mouseClick(caves, Qt::LeftButton, {}, caves->rect().center());
    // Exactly one entry: the click on the disabled item must not turn up later either.
    EXPECT_EQ(owner.calls, QStringList{QStringLiteral("OPENCAVEBROWSERWIN")});
}

TEST(NavigationBar, WidthFromTheSettingsWithItsLowerBound) {
    struct Case {
        const char* stored;  // nullptr: no key
        int width;
    };
    // The bound is 50, but a width below it becomes 175 and is not raised to 50: "49" gives 175,
    // "50" stays 50. Leading blanks and trailing text do not spoil a number, as "120px" gives 120,
    // and text without one gives 175.
    const Case cases[] = {
        {"220", 220}, {"49", 175},   {"50", 50}, {nullptr, 175}, {"abc", 175},   {"", 175},
        {" 80", 80},  {"-300", 175}, {"0", 175}, {"120px", 120}, {"1024", 1024},
    };
    const QString key = kv::ini::barWidthKey(QStringLiteral("HOOFDSHELLWIN"));
    EXPECT_EQ(key, QStringLiteral("BarWidth_HOOFDSHELLWIN"));
    for (const Case& c : cases) {
        // A fresh folder per case, so that the case without a key cannot find the width an earlier
        // case stored.
        kvtest::TempFolder folder;
        winlib::IniFile ini(folder.file(QStringLiteral("Korvella.INI")));
        ASSERT_TRUE(ini.writeString(QStringLiteral("Default"), QStringLiteral("Language"), QStringLiteral("E")));
        if (c.stored) {
            // The width is stored in the section Defaults, not in Default, where the language is.
            ASSERT_TRUE(ini.writeString(QStringLiteral("Defaults"), key, QString::fromLatin1(c.stored)));
        }
        EXPECT_EQ(kv::navigationBarWidth(ini), c.width) << (c.stored ? c.stored : "(missing)");
    }
}

}  // namespace

#include "navigationbar_test.moc"
