#pragma once
// QString <-> Windows-1252 bytes, for the files that keep the ANSI code page (INI files).
#include <QByteArray>
#include <QString>

namespace winlib {

QByteArray toCp1252(const QString& text, bool* lossy = nullptr);
QString fromCp1252(const QByteArray& bytes);

}  // namespace winlib
