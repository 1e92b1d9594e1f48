#pragma once
// GoogleTest printers, so a failed comparison shows the values rather than their bytes.
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ostream>

void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QByteArray& b, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);
void PrintTo(const QVariant& v, std::ostream* os);
void PrintTo(const QSize& s, std::ostream* os);
void PrintTo(const QPoint& p, std::ostream* os);
void PrintTo(const QRect& r, std::ostream* os);

namespace xb {
struct Value;
void PrintTo(const Value& v, std::ostream* os);
}  // namespace xb
