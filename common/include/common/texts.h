#pragma once
// User-interface texts by number from the loaded language library.
#include <QString>
#include <QVariant>
#include <optional>

namespace kv {

// A loaded language library (lang/textlib.h). Libraries stay mapped until the process ends, so a
// handle stays valid after free(); a freed library answers no number.
class LanguageLibrary {
public:
    // Loads the library at that absolute path; nullptr, with the reason in *error, when the file is
    // missing, is no data-only module (winlib/moduleimage.h: nothing of it may run when it loads) or
    // holds no text table of ours.
    static LanguageLibrary* load(const QString& path, QString* error = nullptr);

    std::optional<QString> text(int number) const;
    int count() const { return count_; }
    const QString& path() const { return path_; }
    void free() { freed_ = true; }
    bool isFree() const { return freed_; }

private:
    LanguageLibrary() = default;
    QString path_;
    const void* table_ = nullptr;  // const KvTextEntry[count_], ascending numbers
    int count_ = 0;
    bool freed_ = false;
};

// The folder the language libraries are loaded from: the executable's folder, never the program
// folder that KORVELLA_HOME names (a library there would be code planted beside the user's data).
// Tests name a folder of their own; an empty folder restores the executable's.
QString languageFolder();
void setLanguageFolder(const QString& folder);

// Text n through the given library: the text, or "T" + n where a window looks it up directly.
QString directText(const LanguageLibrary* library, int n);

}  // namespace kv

// The library start-up loaded; every lookup goes through it.
extern kv::LanguageLibrary* LanguageLibraryHandle;

// Text n of the loaded library, or "T" + n + "$" when it has none (or none is loaded).
QString KELTXT(int n);
// A whole number (of any numeric type) as above; anything else gives " " without asking the library.
QString KELTXT(const QVariant& n);
// The direct lookup of windows, menus and field specs: "T" + n when the library lacks the text.
QString KELTXTDIRECT(int n);
