/*
 * Converts between QString and cp1252 bytes by way of UTF-8, leaving the mapping and the lossy
 * report to the xbase codec.
 */
#include "winlib/codepage.h"

#include "xbase/codec.h"

namespace winlib {

QByteArray toCp1252(const QString& text, bool* lossy) {
    const QByteArray utf8 = text.toUtf8();
    return QByteArray::fromStdString(xb::utf8ToCp1252(std::string_view(utf8.constData(), utf8.size()), lossy));
}

QString fromCp1252(const QByteArray& bytes) {
    return QString::fromStdString(xb::cp1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

}  // namespace winlib
