// The program's language beyond its language library: Qt's own dialogs (Debian's
// qt6-translations-l10n) and the few texts of ours outside the library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "common/appobject.h"
#include "common/texts.h"
#include "common/translations.h"
#include "tests/support/app_test.h"
#include "ui/comingwindow.h"
#include "ui/filesle.h"
#include "ui/searchsle.h"

namespace {

// The language library and the translations of a letter, as the start loads them; English again at
// the end.
class ProgramLanguage : public kvtest::AppObjectTest {
protected:
    void SetUp() override {
        AppObjectTest::SetUp();
        kv::setLanguageFolder(QStringLiteral(KV_PROGRAM_DIR));
    }
    void TearDown() override {
        kv::installTranslations(QStringLiteral("E"));
        kv::setQtTranslationsFolder(QString());
        kv::setLanguageFolder(QString());
        LanguageLibraryHandle = saved_;
        AppObjectTest::TearDown();
    }
    // The texts of a file dialog's buttons and of the labels beside its boxes.
    static QStringList fileDialogTexts() {
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList texts;
        for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons()) texts << b->text();
        texts << dialog.labelText(QFileDialog::LookIn) << dialog.labelText(QFileDialog::FileName);
        return texts;
    }
    // Our own texts outside the library: the search and file edits' buttons, a coming window's.
    static QStringList ownTexts() {
        QWidget owner;
        SEARCHSLE search(&owner, QStringLiteral("SLESEARCH"));
        FILESLE file(&owner, QStringLiteral("SLEFILE"));
        QStringList texts;
        for (QAction* a : search.actions()) texts << a->toolTip();
        texts << file.browseAction()->text() << file.browseAction()->toolTip();
        QWidget coming;
        ui::fillComingWindow(&coming, QStringLiteral("CORSYSWIN"));
        texts << coming.findChild<QLabel*>(QStringLiteral("COMINGTEXT"))->text()
              << coming.findChild<QPushButton*>(QStringLiteral("ENDWINDOW"))->text();
        return texts;
    }

private:
    kv::LanguageLibrary* saved_ = LanguageLibraryHandle;
};

}  // namespace

TEST_F(ProgramLanguage, QtsDialogsAndOurOwnTextsFollowTheLanguage) {
    struct Case {
        const char* letter;
        QStringList dialog;  // Open, Cancel, "Look in:", "File name:"
        QStringList own;  // search, file button, its tool tip, the coming window's line and button
    };
    const Case cases[] = {
        {"F",
         {"&Ouvrir", "Annuler", "Voir dans :", "&Nom de fichier :"},
         {"Rechercher", "Choisir un fichier", "Choisir un fichier (F4)",
          "Cette fenêtre viendra avec une version ultérieure de Korvella.", "Fermer"}},
        {"S",
         {"&Abrir", "Cancelar", "Ver en:", "&Nombre de fichero:"},
         {"Buscar", "Elegir un archivo", "Elegir un archivo (F4)",
          "Esta ventana llegará con una versión posterior de Korvella.", "Cerrar"}},
        {"E",
         {"&Open", "Cancel", "Look in:", "File &name:"},
         {"Search", "Choose a file", "Choose a file (F4)", "This window comes with a later version of Korvella.",
          "Close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        ASSERT_TRUE(kv::loadLanguageLibrary(QString::fromLatin1(c.letter)));
        EXPECT_EQ(fileDialogTexts(), c.dialog);
        EXPECT_EQ(ownTexts(), c.own);
    }
}

// Without Qt's translation files Qt's texts stay English and ours still follow the language.
TEST_F(ProgramLanguage, WithoutQtsTranslationsOnlyOurTextsFollow) {
    kv::setQtTranslationsFolder(QDir::tempPath() + QStringLiteral("/no-such-folder"));
    EXPECT_FALSE(kv::installTranslations(QStringLiteral("F")));
    EXPECT_EQ(fileDialogTexts().first(), QStringLiteral("&Open"));
    EXPECT_EQ(ownTexts().first(), QStringLiteral("Rechercher"));
}
