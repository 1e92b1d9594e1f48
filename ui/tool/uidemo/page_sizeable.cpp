// Page "sizeable": the resizable data dialog. It cannot be dragged below its layout size, can be
// maximised, and keeps its size in Korvella.INI, restored in place at the next start.
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/newdtadlgsizeable.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

class UIDEMOSIZEABLEWIN : public NEWDTADLGSIZEABLE {
    Q_OBJECT
public:
    UIDEMOSIZEABLEWIN() {
        auto* grid = new QGridLayout(this);
        grid->addWidget(new QLabel(QStringLiteral("&Cave:"), this), 0, 0);
        auto* name = new QLineEdit(this);
        name->setObjectName(QStringLiteral("SLECANAME"));
        grid->addWidget(name, 0, 1);
        // The label was added without a variable, so it is fetched back from its cell. Without a
        // buddy the "&C" in its text would not take the focus to the edit.
        static_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget())->setBuddy(name);
        auto* notesLabel = new QLabel(QStringLiteral("&Description:"), this);
        grid->addWidget(notesLabel, 1, 0, Qt::AlignTop);
        auto* notes = new QPlainTextEdit(this);
        notes->setObjectName(QStringLiteral("MLEDESCRIPTION"));
        notes->setPlaceholderText(QStringLiteral("Grows with the window."));
        notesLabel->setBuddy(notes);
        grid->addWidget(notes, 1, 1);
        // Only the description's row stretches, so it gets the height gained when the window
        // grows.
        grid->setRowStretch(1, 1);
        auto* buttons = new QDialogButtonBox(this);
        auto* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("ENDWINDOW"));
        grid->addWidget(buttons, 2, 0, 1, 2);
        // The size for a first start; the restore in POSTINIT() runs later and can replace it.
        resize(520, 360);
    }

protected:
    void POSTINIT() override {
        NEWDTADLGSIZEABLE::POSTINIT();
        // Runs after the constructor has built the layout and set its own size; done earlier, the
        // restored size would be overwritten by resize().
        INIRESTOREWINDOWSIZE();
    }
    bool QUERYCLOSE() override {
        // The size is stored while the window is still open. The answer is always true, so this
        // page never refuses to close.
        INIREMEMBERWINDOWSIZE();
        return true;
    }
};

QWidget* openSizeable(const QStringList&) { return new UIDEMOSIZEABLEWIN; }

const uidemo::PageRegistration page{"sizeable", "resizable data dialog that keeps its size in place", openSizeable};

}  // namespace

#include "page_sizeable.moc"
