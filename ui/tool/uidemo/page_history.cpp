// Page "history": an author edit that completes what was typed before, then a place combo box that
// lists it; closing the window remembers both and commits the history once.
#include <QDir>
#include <QFormLayout>
#include <QLabel>

#include "common/appobject.h"
#include "common/editstr.h"
#include "ui/inputhistory.h"
#include "ui/kelcomboboxauto.h"
#include "ui/kellookupsle.h"
#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"
#include "xbase/settings.h"

namespace {

class UIDEMOHISTORYWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOHISTORYWIN() {
        setObjectName(QStringLiteral("UIDEMOHISTORYWIN"));
        auto* form = new QFormLayout(this);
        form->addRow(new QLabel(QStringLiteral("Type the start of a name and pause: the rest is proposed."), this));
        author_ = new KELLOOKUPSLE(this, QStringLiteral("SLEAUTHOR"));
        form->addRow(QStringLiteral("&Author:"), author_);
        place_ = new KELCOMBOBOXAUTO(this, QStringLiteral("CBPLACE"));
        form->addRow(QStringLiteral("&Place:"), place_);
        resize(420, sizeHint().height());
        place_->FILLCOMBOBOXAUTO();
        place_->setEditText(QString());
    }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        author_->setFocus();
    }
    void CLOSE() override {
        author_->WRITESTRING(author_->text());
        place_->WRITESTRING(place_->currentText());
        if (EDITSTRSRV* srv = ui::historyServer()) srv->COMMIT();
        NEWDIALOGWINDOW::CLOSE();
    }

private:
    KELLOOKUPSLE* author_;
    KELCOMBOBOXAUTO* place_;
};

QWidget* openHistory(const QStringList&) {
    MYAPP* app = KELAPPOBJ();
    if (app && !ui::historyServer()) {
        // What start-up does before it opens the history: the table folder becomes the default one.
        QDir().mkpath(app->GLOCDBFFILESPATH);
        xb::settings().defaultFolder = QDir::toNativeSeparators(app->GLOCDBFFILESPATH).toStdString();
        app->EDITSTRSRVOPEN();
    }
    // A first run starts with two authors to complete.
    if (EDITSTRSRV* srv = ui::historyServer();
        srv && ui::historyStrings(srv, QStringLiteral("UIDEMOHISTORYWIN"), QStringLiteral("SLEAUTHOR")).isEmpty()) {
        ui::rememberString(srv, QStringLiteral("UIDEMOHISTORYWIN"), QStringLiteral("SLEAUTHOR"),
                           QStringLiteral("Dupont"));
        ui::rememberString(srv, QStringLiteral("UIDEMOHISTORYWIN"), QStringLiteral("SLEAUTHOR"),
                           QStringLiteral("Durand"));
        srv->COMMIT();
    }
    return new UIDEMOHISTORYWIN;
}

const uidemo::PageRegistration page{"history", "type-ahead edit and history combo box", openHistory};

}  // namespace

#include "page_history.moc"
