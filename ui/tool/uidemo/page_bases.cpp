// Page "bases": a plain dialog whose buttons call commands by name; the focused one,
// PBNOSUCHMETHOD, has no command and answers with the error box.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// Shows how a dialog built on NEWDIALOGWINDOW reaches its commands. The constructor stacks a
// status line and four buttons, and each button carries the name of a command. Of these names the
// class itself defines PBHELLO only, which answers in the status line; the others are left to the
// base class. The factory and the registration below put the window on uidemo's page list.
class UIDEMOBASESWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOBASESWIN() {
        auto* layout = new QVBoxLayout(this);
        status_ = new QLabel(QStringLiteral("Press a button: each calls the command of its name."), this);
        layout->addWidget(status_);
        auto add = [&](const char* name, const QString& caption) {
            auto* b = new QPushButton(caption, this);
            // No clicked signal is connected here, so this name is what ties the button to its
            // command.
            b->setObjectName(QString::fromLatin1(name));
            b->setAccessibleName(QString::fromLatin1(name));
            b->setAutoDefault(false);
            layout->addWidget(b);
            return b;
        };
        add("PBHELLO", QStringLiteral("&Hello (PBHELLO)"));
        add("CENTER", QStringLiteral("&Centre (CENTER)"));
        first_ = add("PBNOSUCHMETHOD", QStringLiteral("&No such method (PBNOSUCHMETHOD)"));
        add("ENDWINDOW", QStringLiteral("&Close (ENDWINDOW)"));
    }
    Q_INVOKABLE void PBHELLO() { status_->setText(QStringLiteral("PBHELLO ran.")); }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        // first_ is the third button added, the one without a command.
        first_->setFocus();
    }

private:
    QLabel* status_;
    QPushButton* first_;
};

QWidget* openBases(const QStringList&) { return new UIDEMOBASESWIN; }

const uidemo::PageRegistration page{"bases", "window bases and commands by name", openBases};

}  // namespace

#include "page_bases.moc"
