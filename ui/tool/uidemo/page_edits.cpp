// Page "edits": one of each focus-coloured edit; the first has the focus, Tab goes to the next.
#include <QDate>
#include <QFormLayout>
#include <QLabel>

#include "ui/datesle.h"
#include "ui/filesle.h"
#include "ui/foldersle.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "ui/kelyellowsle.h"
#include "ui/newdialogwindow.h"
#include "ui/numbersle.h"
#include "ui/searchsle.h"
#include "ui/tool/uidemo/uidemo.h"
#include "winlib/fieldspec.h"

namespace {

// Puts the kit's edits, combo boxes and memo into one form with sample values, so that focus and
// typing can be tried by hand. The rows are added from top to bottom, POSTINIT puts the focus into
// the first edit, and the status line at the foot stays empty until a search reports its text
// through SLESEARCH.
class UIDEMOEDITSWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOEDITSWIN() {
        setObjectName(QStringLiteral("UIDEMOEDITSWIN"));
        auto* form = new QFormLayout(this);
        first_ = new KELYELLOWSLE(this, QStringLiteral("SLEPLAIN"));
        // addRow makes the edit the buddy of its label, so Alt with the marked letter jumps to it.
        // The ten letters in use (P, N, D, C, V, I, S, O, M, E) all differ; a new row needs a free
        // one.
        form->addRow(QStringLiteral("&Plain edit:"), first_);
        auto* name = new KELSINGLELINEEDIT(this, QStringLiteral("SLECANAME"));
        name->setFIELDSPEC(
            std::make_shared<FIELDSPEC>(HYPERLABEL(QStringLiteral("CANAME")), QStringLiteral("C"), 50, 0));
        // Padded like a fixed-length character field: the name's 14 characters get 36 blanks
        // behind them, 50 in all, the length given in the field spec above.
        name->setTEXTVALUE(QStringLiteral("Gouffre Berger").leftJustified(50));
        form->addRow(QStringLiteral("Cave &name (C 50):"), name);
        auto* depth = new NUMBERSLE(this, QStringLiteral("SLECADEPTH"), 7, 1);
        depth->setVALUE(1122.0);
        form->addRow(QStringLiteral("&Depth:"), depth);
        auto* date = new DATESLE(this, QStringLiteral("SLECAENTDATE"));
        date->setVALUE(QDate(2009, 3, 17));
        form->addRow(QStringLiteral("&Created:"), date);
        form->addRow(QStringLiteral("&Viewer:"), new FILESLE(this, QStringLiteral("SLEEXTERNALVIEWER")));
        form->addRow(QStringLiteral("&Images folder:"), new FOLDERSLE(this, QStringLiteral("SLEBASEIMAGESFOLDER")));
        form->addRow(QStringLiteral("&Search:"), new SEARCHSLE(this, QStringLiteral("SLEPOSCANAME"), true));
        auto* countries = new KELCOMBOBOX(this, QStringLiteral("CBCOUNTRY"));
        // Each pair is the text to show, then the value it stands for: here a country and its
        // letter, in the massif box below the same word twice.
        countries->FILLUSING({{QStringLiteral("B - Belgium"), QStringLiteral("B")},
                              {QStringLiteral("F - France"), QStringLiteral("F")},
                              {QStringLiteral("E - Spain"), QStringLiteral("E")}});
        form->addRow(QStringLiteral("C&ountry:"), countries);
        auto* massif = new KELCOMBOBOX(this, QStringLiteral("CBMASSIF"), true);
        massif->FILLUSING({{QStringLiteral("Vercors"), QStringLiteral("Vercors")},
                           {QStringLiteral("Chartreuse"), QStringLiteral("Chartreuse")}});
        massif->setLAUTODROP(true);
        form->addRow(QStringLiteral("&Massif (drops on entry):"), massif);
        auto* memo = new KELMULTILINEEDIT(this, QStringLiteral("MLECADESCR"));
        memo->setTEXTVALUE(QStringLiteral("A memo field."));
        memo->setMaximumHeight(70);
        form->addRow(QStringLiteral("D&escription:"), memo);
        auto* off = new KELYELLOWSLE(this, QStringLiteral("SLEDISABLED"));
        off->setText(QStringLiteral("disabled"));
        off->DISABLE();
        form->addRow(QStringLiteral("Disabled:"), off);
        status_ = new QLabel(this);
        form->addRow(status_);
        // The height is asked for last, when sizeHint() covers all the rows.
        resize(460, sizeHint().height());
    }
    // Nothing in this class calls it: being invokable, it can be found by name at run time, so a
    // changed name or argument list would cut it off from its caller.
    Q_INVOKABLE void SLESEARCH(QObject*, const QString& text) {
        status_->setText(QStringLiteral("SLESEARCH: ") + text);
    }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        first_->setFocus();
    }

private:
    KELYELLOWSLE* first_;
    QLabel* status_;
};

QWidget* openEdits(const QStringList&) { return new UIDEMOEDITSWIN; }

const uidemo::PageRegistration page{"edits", "focus-coloured edits, combo boxes and the kit's edits", openEdits};

}  // namespace

#include "page_edits.moc"
