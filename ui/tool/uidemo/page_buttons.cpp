// Page "buttons": every icon-button class, captioned with its class name, every second one disabled.
// A button calls the command named like it; the window has none and says so in its status line.
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "ui/iconbuttons.h"
#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// "PRTSETUPPUSHBUTTON" as "PRTSETUP PUSHBUTTON", so that long captions wrap between the words.
QString captionOf(QString name) {
    static const QRegularExpression suffix(QStringLiteral("(PUSHBUTTON|BUTTON|PB)$"));
    return name.replace(suffix, QStringLiteral(" \\1"));
}

class UIDEMOBUTTONSWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOBUTTONSWIN() {
        auto* layout = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        const QStringList names = ui::iconButtonClassNames();
        for (int i = 0; i < names.size(); ++i) {
            ICONPUSHBUTTON* b =
                ui::createIconButton(names[i], this, QStringLiteral("PB") + names[i], captionOf(names[i]));
            b->setFixedSize(178, 36);
            b->setAccessibleName(names[i]);
            if (i % 2 == 1) b->DISABLE();
            grid->addWidget(b, i / 4, i % 4);
            if (i == 0) first_ = b;
        }
        layout->addLayout(grid);
        status_ = new QLabel(QStringLiteral("Every second button is disabled."), this);
        layout->addWidget(status_);
    }
    void NOMETHOD(const QString& name) override { status_->setText(name.toUpper() + QStringLiteral(" pressed")); }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        first_->setFocus();
    }

private:
    QLabel* status_;
    ICONPUSHBUTTON* first_ = nullptr;
};

QWidget* openButtons(const QStringList&) { return new UIDEMOBUTTONSWIN; }

const uidemo::PageRegistration page{"buttons", "the 52 icon buttons, every second disabled", openButtons};

}  // namespace

#include "page_buttons.moc"
