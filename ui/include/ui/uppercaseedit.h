#pragma once
// The upper-case edit style: letters typed into the edit appear in capitals, one character at a
// time as Windows does it, so a sharp s stays a sharp s (QString::toUpper would make it "SS", which
// no key upper-cased by the tables holds).
class QLineEdit;
class QString;

namespace ui {

void setUpperCaseEntry(QLineEdit* edit);
QString upperCaseEntry(const QString& text);

}  // namespace ui
