/*
 * Remembers window sizes in the application's ini file, with one width and one height per window
 * class. rememberWindowSize writes the outer size, and storedWindowSize reads it back through
 * settingNumber. Without an application object or ini file, writing does nothing and reading gives
 * 0 by 0.
 */
#include "ui/sizememory.h"

#include <QWidget>
#include <climits>

#include "common/appobject.h"
#include "common/settings.h"
#include "ui/windowgeometry.h"

namespace ui {
namespace {

winlib::IniFile* settings() {
    MYAPP* app = KELAPPOBJ();
    return app ? app->GLOOINIFILE.get() : nullptr;
}

}  // namespace

// Drops the namespace, so "ui::Foo" becomes "FOO". Windows of one class therefore share one stored
// size.
QString windowName(const QObject* window) {
    QString name = QString::fromLatin1(window->metaObject()->className());
    const qsizetype colons = name.lastIndexOf(u"::");
    if (colons >= 0) name = name.mid(colons + 2);
    return name.toUpper();
}

// Reads as far as the digits go: " -12px" gives -12, while an empty text or "abc" gives 0.
int settingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    qint64 n = 0;
    // isDigit also accepts digits of other scripts; the limit of 128 keeps to ASCII, where
    // subtracting '0' gives the value.
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        // Cannot overflow: n is at most INT_MAX before this step, and 64 bits hold ten times that.
        n = n * 10 + (text[i].unicode() - u'0');
        if (n > INT_MAX) return 0;  // no size that big: unusable, like any other nonsense
    }
    return static_cast<int>(negative ? -n : n);
}

void rememberWindowSize(const QWidget* window) {
    winlib::IniFile* ini = settings();
    if (!ini) return;
    const QString name = windowName(window);
    const QSize s = outerSize(window);
    ini->writeStrings(kv::ini::kDefaults, {{kv::ini::windowWidthKey(name), QString::number(s.width())},
                                           {kv::ini::windowHeightKey(name), QString::number(s.height())}});
}

QSize storedWindowSize(const QWidget* window) {
    winlib::IniFile* ini = settings();
    if (!ini) return {0, 0};
    const QString name = windowName(window);
    const int w = settingNumber(ini->readString(kv::ini::kDefaults, kv::ini::windowWidthKey(name)));
    const int h = settingNumber(ini->readString(kv::ini::kDefaults, kv::ini::windowHeightKey(name)));
    return {w, h};
}

}  // namespace ui
