#pragma once
// The About window: title, version, three pictures of our own, the credits for the libraries the
// program is built on with their web addresses, and the donation request. Every text but the
// donation request is fixed in English. Modal; the Close button ends it.
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "ui/newdialogwindow.h"

class KELFABPAINTLIB;
class QLabel;

class ABOUTWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    explicit ABOUTWIN(QWidget* owner = nullptr);
    ~ABOUTWIN() override;

    // Centred and modal (through the box service); returns when the window is closed.
    int SHOW(int showState = 3);

    // One control of the window, by its number in the layout.
    struct Control {
        int id;
        const char* name;  // object name
        enum Kind { Label, Link, Group, Picture, Button, Edit } kind;
        const char* text;  // fixed text; for a link the text shown
        const char* target;  // link: the address opened; picture: the file in the program folder
        QRect units;  // at, size in dialog units
    };
    static const std::vector<Control>& controls();

    // The desktop's opener of links (default winlib::shellOpen); tests put a recorder in its place.
    using LinkOpener = std::function<bool(const QString& target)>;
    static LinkOpener& linkOpener();

    // A link's address: the control's target, with the program folder for the folder link.
    static QString linkTarget(const Control& control);

protected:
    void POSTINIT() override;

private:
    std::vector<std::unique_ptr<KELFABPAINTLIB>> pictures_;
};
