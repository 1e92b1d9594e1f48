/*
 * Brings dates and texts into fixed forms, and adds a beep, a test for a running instance and a
 * test of the Windows name. The text helpers leave their argument alone and return a new string.
 * The two that replace characters hand back an empty or all-blank text unchanged.
 */
#include "common/strings.h"

#include <QHash>

#include "winlib/osversion.h"
#include "winlib/system.h"

namespace {

// True for an empty text too; only the plain space counts, so a tab makes it false.
bool allBlanks(const QString& s) {
    for (QChar c : s)
        if (c != u' ') return false;
    return true;
}

}  // namespace

QString KELDATE2WORDSUK(const QDate& date) {
    if (!date.isValid()) return QStringLiteral("01-JAN-00");
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // The year keeps two digits, 1999 giving 99 and 2005 giving 05; the second modulo brings a
    // negative remainder back into 0 to 99, so -1 gives 99.
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(QLatin1StringView(months[date.month() - 1]))
        .arg(((date.year() % 100) + 100) % 100, 2, 10, QChar(u'0'));
}

QString KELQUOTESTR(const QString& text) {
    // Only spaces at the ends go, those between words stay; an all-blank text leaves just the two
    // quotes.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ') ++b;
    while (e > b && text[e - 1] == u' ') --e;
    return u'\'' + text.mid(b, e - b) + u'\'';
}

QString KELSTRING2ALPHANUMONLY(const QString& text) {
    if (allBlanks(text)) return text;
    // The listed Windows-1252 characters are all in Latin-1, so their code points are the same here.
    static const QHash<char16_t, char16_t> plain = [] {
        QHash<char16_t, char16_t> m;
        auto put = [&m](char16_t to, std::initializer_list<char16_t> from) {
            for (char16_t c : from) m.insert(c, to);
        };
        put(u'e', {0xE9, 0xE8, 0xEB, 0xEA});
        put(u'E', {0xC9, 0xC8, 0xCA, 0xCB});
        put(u'u', {0xFC, 0xF9, 0xFA, 0xFB, 0xB5});
        put(u'U', {0xDA, 0xD9, 0xDB, 0xDC});
        put(u'a', {0xE0, 0xE1, 0xE3, 0xE2, 0xE4, 0x40});
        put(u'A', {0xC1, 0xC0, 0xC3, 0xC2, 0xC4});
        put(u'i', {0xEF, 0xED, 0xEC, 0xEE});
        put(u'I', {0xCD, 0xCC, 0xCE, 0xCF});
        put(u'o', {0xF6, 0xF3, 0xF2, 0xF5, 0xF4});
        put(u'O', {0xD6, 0xD3, 0xD2, 0xD5, 0xD4});
        put(u'c', {0xE7});
        put(u'C', {0xC7});
        put(u'n', {0xF1});
        put(u'S', {0x24});
        return m;
    }();
    // One character is put in place of one, so the length stays the same: é@-5 becomes ea 5.
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (auto it = plain.constFind(u); it != plain.constEnd()) c = QChar(*it);
        else if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' '))
            c = u' ';
    }
    return out;
}

QString KELCLEANUPANSISTRING(const QString& text) {
    if (allBlanks(text)) return text;
    QString out = text;
    out.replace(u'|', u' ');
    out.replace(u'&', u' ');
    out.replace(u'\t', u' ');
    out.replace(u'\v', u' ');
    // The pair becomes a single space, so the text gets shorter here; a lone CR or LF stays.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QChar(0x2026), u' ');  // Windows-1252 0x85, the ellipsis
    out.replace(QChar(0x0085), u' ');  // the same byte read as Latin-1
    return out;
}

void KELDONEBEEP() {
    // Two ticks of 1/18 s each.
    winlib::playTones({{300, 111}, {100, 111}});
}

bool KELALREADYRUNNING(const QString& name) {
    // Any result other than AlreadyExists counts as not running.
    return winlib::createNamedMutex(name) == winlib::MutexResult::AlreadyExists;
}

namespace kv {

// Decides by exclusion: an unknown or empty name counts as higher. The match is case-sensitive and
// may sit anywhere in the name.
bool versionTextHigherThanXp(const QString& sosName) {
    for (const char* old :
         {"Windows 2000", "Windows XP", "Windows 98", "Windows 95", "Windows ME", "Windows Server 2003"})
        if (sosName.contains(QLatin1StringView(old))) return false;
    return true;
}

}  // namespace kv

bool KELISOSVERSIONHIGHERTHANXP() { return kv::versionTextHigherThanXp(OSVERSION().SOSNAME); }
