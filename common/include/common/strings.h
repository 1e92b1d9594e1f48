#pragma once
// String and system functions.
#include <QDate>
#include <QString>

QString KELDATE2WORDSUK(const QDate& date);  // "17-MAR-09"; a null date gives "01-JAN-00"
QString KELQUOTESTR(const QString& text);  // "'" + text without surrounding blanks + "'"
QString KELSTRING2ALPHANUMONLY(const QString& text);  // letters, digits and blanks only; same length
QString KELCLEANUPANSISTRING(const QString& text);  // | & tab VT CR+LF and the ellipsis become blanks
void KELDONEBEEP();  // 300 Hz then 100 Hz, where sound is available
// True when another holder of the mutex of that name exists; otherwise this process holds it until it ends.
bool KELALREADYRUNNING(const QString& name);
bool KELISOSVERSIONHIGHERTHANXP();

namespace kv {
// The decision of KELISOSVERSIONHIGHERTHANXP on a version text.
bool versionTextHigherThanXp(const QString& sosName);
}  // namespace kv
