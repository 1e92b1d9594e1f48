#pragma once
// The import wizard and the text conversion wizard, owned by the main window and shown centred
// over it.
#include <QString>

#include "ui/newdatadialog.h"

class QObject;

class IMPORTWIZMAINWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    // A control number and a server are not used from the main window; the file may be empty.
    IMPORTWIZMAINWIN(QWidget* owner, int controlNumber = 0, QObject* server = nullptr, const QString& file = QString());
    QString file() const { return file_; }

private:
    QString file_;
};

class TEXTWIZMAINWIN : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit TEXTWIZMAINWIN(QWidget* owner);
};
