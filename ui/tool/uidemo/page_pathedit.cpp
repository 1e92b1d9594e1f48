// Page "pathedit": path edits that show a shortened path until they get the focus.
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/newdialogwindow.h"
#include "ui/slepath.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

class UIDEMOPATHEDITWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOPATHEDITWIN() {
        auto* form = new QFormLayout(this);
        form->addRow(
            new QLabel(QStringLiteral("Without the focus a path shows its start, \"...\" and its file name."), this));
        // A plain edit is there to hold the focus at the start, so that the path edits are first
        // seen without it.
        auto* other = new QLineEdit(QStringLiteral("focus starts here"), this);
        other->setObjectName(QStringLiteral("SLEOTHER"));
        form->addRow(QStringLiteral("&Other:"), other);
        // Each row is an object name and its text. They cover a long path with backslashes, a long
        // one with slashes and spaces, a short one and an empty one.
        const char* paths[][2] = {
            {"SLEDOCPATH", "C:\\Speleo\\Belgium\\Namur\\Han-sur-Lesse\\Grotte de Han\\Topo\\plan-1987.dbf"},
            {"SLEIMAGEPATH", "/home/caver/Korvella/Images/Grotte de la Vache/2023-08-14 entrance and first shaft.jpg"},
            {"SLESHORTPATH", "C:\\KV\\CAVEMAIN.DBF"},
            {"SLEEMPTYPATH", ""},
        };
        // Matched to paths by index, and the loop's bound of 4 serves both arrays: a new path
        // needs a label at the same place and a higher bound.
        const char* labels[] = {"&Document:", "&Image:", "&Short:", "&Empty:"};
        for (int i = 0; i < 4; ++i) {
            auto* edit = new SLEPATH(this);
            edit->setObjectName(QString::fromLatin1(paths[i][0]));
            edit->setAccessibleName(QString::fromLatin1(paths[i][0]));
            edit->setText(QString::fromUtf8(paths[i][1]));
            edit->setMinimumWidth(260);
            form->addRow(QString::fromLatin1(labels[i]), edit);
        }
        auto* buttons = new QDialogButtonBox(this);
        auto* close = buttons->addButton(QStringLiteral("&Close"), QDialogButtonBox::RejectRole);
        // No signal of the button or its box is connected here, so the object name is its only
        // link to a command and must be kept.
        close->setObjectName(QStringLiteral("ENDWINDOW"));
        form->addRow(buttons);
        other->setFocus();
    }
};

QWidget* openPathEdit(const QStringList&) { return new UIDEMOPATHEDITWIN; }

const uidemo::PageRegistration page{"pathedit", "path edits shortened in the middle without the focus", openPathEdit};

}  // namespace

#include "page_pathedit.moc"
