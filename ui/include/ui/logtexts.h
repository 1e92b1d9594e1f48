#pragma once
// The log window's own texts in English, French and Dutch, chosen by its language letter ("F",
// "NL", anything else English), independently of the language library.
#include <QString>

namespace ui {

struct LogTexts {
    QString cancelCaption, cancelText;
    QString saveCaption, saveText;
    QString dialogCaption;
    QString errorText;  // followed by the system's description of the file error
    QString createdCaption, createdText;  // the text is followed by the file name
};

const LogTexts& logTexts(const QString& language);

}  // namespace ui
