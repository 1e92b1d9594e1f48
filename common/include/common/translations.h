#pragma once
// Qt's own texts (the buttons of its boxes, the file dialog) and the few texts of ours that are not
// in the language libraries, in the program's language.
#include <QString>

namespace kv {

// Installs the translations of the language letter: "F" French, "S" Spanish; any other letter
// removes them, so that everything reads English. Replaces what an earlier call installed. False
// when Qt's own translation of that language could not be loaded (Qt's texts then stay English,
// ours still follow the language).
bool installTranslations(const QString& letter);

// The folder of Qt's translation files (Debian: qt6-translations-l10n); tests name their own, an
// empty text restores Qt's.
void setQtTranslationsFolder(const QString& folder);

}  // namespace kv
