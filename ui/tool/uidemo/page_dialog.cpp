// Page "dialog": a plain dialog that keeps its size. Its layout is under 800 by 600; resize it, close
// it, and the next start opens it at that size, centred on the desktop.
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// Shows a form dialog whose size outlives it. The constructor lays out the form and sets a first
// size, POSTINIT then puts the remembered size over it, and CLOSE stores the size the window has
// at the end. The two buttons work through their object names.
class UIDEMODIALOGWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMODIALOGWIN() {
        auto* form = new QFormLayout(this);
        auto* text = new QLabel(QStringLiteral("A plain dialog. It keeps its outer size in Korvella.INI "
                                               "(WindowWidth_UIDEMODIALOGWIN, WindowHeight_UIDEMODIALOGWIN) "
                                               "and opens at it next time, centred on the desktop."),
                                this);
        text->setWordWrap(true);
        form->addRow(text);
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("SLENAME"));
        form->addRow(QStringLiteral("&Name:"), name);
        auto* buttons = new QDialogButtonBox(this);
        auto* center = buttons->addButton(QStringLiteral("C&entre"), QDialogButtonBox::ActionRole);
        center->setObjectName(QStringLiteral("CENTER"));
        // The role only places the button in the box: the box's rejected signal is not connected
        // here, and the object name set next leads to the command.
        auto* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("ENDWINDOW"));
        form->addRow(buttons);
        resize(460, 200);
    }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        // Runs after the constructor's 460 by 200, so that a remembered size wins over it.
        INIRESTOREWINDOWSIZE();
    }
    void CLOSE() override { INIREMEMBERWINDOWSIZE(); }
};

QWidget* openDialog(const QStringList&) { return new UIDEMODIALOGWIN; }

const uidemo::PageRegistration page{"dialog", "plain dialog that restores its size, centred", openDialog};

}  // namespace

#include "page_dialog.moc"
