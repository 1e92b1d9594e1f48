/*
 * Supplies the log window's texts in three languages. Each table is built at the first call and
 * lives until the program ends, so a caller may hold the reference while message boxes are open.
 */
#include "ui/logtexts.h"

namespace ui {

const LogTexts& logTexts(const QString& language) {
    // The strings go to their members by position, so all three tables must keep one order.
    static const LogTexts english{
        QStringLiteral("Cancel this operation"),
        QStringLiteral("Canceling this operation might have serious consequences. Are you sure you want to cancel?"),
        QStringLiteral("Save logging"),
        QStringLiteral("It is recommended to save the logging. Do you want to do this?"),
        QStringLiteral("Save logging as..."),
        QStringLiteral("Error while creating the file! Error="),
        QStringLiteral("Save Logging"),
        QStringLiteral("File created: "),
    };
    static const LogTexts french{
        QStringLiteral("Annuler l'opération"),
        QStringLiteral(
            "Annuler l'opération en cours peut avoir des conséquences sérieuses. Voulez-vous vraiment l'annuler? "),
        QStringLiteral("Sauvegarde logging"),
        QStringLiteral("Il est recommandé de sauvegarder le logging.  Voulez-vous sauvegarder le logging?"),
        QStringLiteral("Enregistrer logging sous..."),
        QStringLiteral("Impossible de créer le fichier. Erreur: "),
        QStringLiteral("Enregistrer logging"),
        QStringLiteral("Fichier crée: "),
    };
    static const LogTexts dutch{
        QStringLiteral("Proces annuleren"),
        QStringLiteral(
            "Naargelang wat voor operatie bezig is, kan het onderbreken ervan zeer nadelig zijn. Wil je echt de "
            "operatie onderbreken? "),
        QStringLiteral("Logging opslaan"),
        QStringLiteral("Het is aangeraden de logging op te slaan.  Wilt u dit doen? "),
        QStringLiteral("Logging opslaan als..."),
        QStringLiteral("Onmogelijk het bestand te maken! Foutcode: "),
        QStringLiteral("Logging opslaan"),
        QStringLiteral("Bestand gemaakt: "),
    };
    // The match is exact and case counts: "F" gives French and "NL" Dutch, while "E", "nl" or an
    // empty code all fall through to English.
    if (language == QLatin1String("F")) return french;
    if (language == QLatin1String("NL")) return dutch;
    return english;
}

}  // namespace ui
