/*
 * Installs the French ("F") or Spanish ("S") translators on the Qt application: one filled from a
 * table in this code, one loaded from Qt's own qtbase file. Each call first takes out the earlier
 * pair, so calling again switches the language, and another letter installs nothing. Both objects
 * are held in function-local statics because Qt keeps only a pointer to an installed translator. A
 * folder given to setQtTranslationsFolder counts from the next install on.
 */
#include "common/translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

struct OwnText {
    const char* context;
    const char* english;
    const char* french;
    const char* spanish;
};

// Texts of our own windows that the language libraries do not hold, by the context of their tr().
const OwnText kOwnTexts[] = {
    {"SEARCHSLE", "Search", "Rechercher", "Buscar"},
    {"FILESLE", "Choose a file", "Choisir un fichier", "Elegir un archivo"},
    {"FOLDERSLE", "Choose a folder", "Choisir un dossier", "Elegir una carpeta"},
    {"COMINGWINDOW", "This window comes with a later version of Korvella.",
     "Cette fenêtre viendra avec une version ultérieure de Korvella.",
     "Esta ventana llegará con una versión posterior de Korvella."},
    {"COMINGWINDOW", "Close", "Fermer", "Cerrar"},
};

class OwnTranslator : public QTranslator {
public:
    explicit OwnTranslator(bool french) {
        for (const OwnText& t : kOwnTexts)
            texts_.insert(key(t.context, t.english), QString::fromUtf8(french ? t.french : t.spanish));
    }
    // No .qm data is loaded into this object, so the inherited check would call it empty, and Qt
    // sends no LanguageChange event for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A text not in the table gives a null string, which makes Qt go on to the next
        // translator.
        return texts_.value(key(context, source));
    }

private:
    static QString key(const char* context, const char* source) {
        // The 0x1F between the parts keeps context "AB" with text "C" apart from context "A" with
        // text "BC".
        return QLatin1String(context ? context : "") + u'\x1f' + QString::fromUtf8(source ? source : "");
    }
    QHash<QString, QString> texts_;
};

QString& folderOverride() {
    static QString folder;
    return folder;
}

std::unique_ptr<QTranslator>& qtTranslator() {
    static std::unique_ptr<QTranslator> t;
    return t;
}

std::unique_ptr<QTranslator>& ownTranslator() {
    static std::unique_ptr<QTranslator> t;
    return t;
}

void removeInstalled() {
    for (auto* slot : {&qtTranslator(), &ownTranslator()}) {
        if (*slot) QCoreApplication::removeTranslator(slot->get());
        slot->reset();
    }
}

}  // namespace

namespace kv {

void setQtTranslationsFolder(const QString& folder) { folderOverride() = folder; }

bool installTranslations(const QString& letter) {
    removeInstalled();
    const bool french = letter == u"F", spanish = letter == u"S";
    if (!QCoreApplication::instance() || (!french && !spanish)) return true;
    ownTranslator() = std::make_unique<OwnTranslator>(french);
    QCoreApplication::installTranslator(ownTranslator().get());
    const QString folder =
        folderOverride().isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folderOverride();
    auto qt = std::make_unique<QTranslator>();
    // When this load fails the result is false, but our own translator stays installed.
    if (!qt->load(QString::fromLatin1(french ? "qtbase_fr" : "qtbase_es"), folder)) return false;
    qtTranslator() = std::move(qt);
    QCoreApplication::installTranslator(qtTranslator().get());
    return true;
}

}  // namespace kv
