// Page "tabs": a tab control as the cave detail window has it for a new cave, its link pages
// (tabs 3, 4 and 5) disabled. Home, End, Left and Right pass over them; a click on one does nothing.
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/keltabcontrol.h"
#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

class UIDEMOTABSWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    UIDEMOTABSWIN() {
        auto* layout = new QVBoxLayout(this);
        tabs_ = new KELTABCONTROL(this, QStringLiteral("TABCONTROL"));
        const char* captions[] = {"Definition", "Situation", "History", "Images", "Survey data", "Documents"};
        for (int i = 0; i < 6; ++i) {
            auto* page = new QWidget;
            auto* form = new QFormLayout(page);
            form->addRow(QStringLiteral("%1:").arg(QString::fromLatin1(captions[i])), new QLineEdit(page));
            form->addRow(new QLabel(QStringLiteral("Page %1 of 6").arg(i + 1), page));
            tabs_->APPENDTAB(QStringLiteral("PAGE%1").arg(i + 1), QString::fromLatin1(captions[i]), page);
        }
        // The same three numbers stand in PBTOGGLELINKS(); the two lists must stay equal, or the
        // toggle would leave some tabs as they were.
        for (int tab : {3, 4, 5}) tabs_->DISABTAB(tab);
        layout->addWidget(tabs_);
        status_ = new QLabel(this);
        layout->addWidget(status_);
        toggle_ = new QPushButton(QStringLiteral("&Enable the link pages (PBTOGGLELINKS)"), this);
        toggle_->setObjectName(QStringLiteral("PBTOGGLELINKS"));
        // In a dialog Qt makes push buttons auto-default, so Enter in one of the page's edits
        // could press this one.
        toggle_->setAutoDefault(false);
        layout->addWidget(toggle_);
        // Connected only now because adding the first page already changes the current tab, and
        // showStatus() would then use status_ before it is set. The call below writes the first
        // text.
        connect(tabs_, &QTabWidget::currentChanged, this, [this] { showStatus(); });
        showStatus();
        resize(560, 300);
    }
    // Carries the button's object name, which is what ties the two together, as no clicked signal
    // is connected.
    Q_INVOKABLE void PBTOGGLELINKS() {
        // Tab 3 speaks for all three, since they are only switched together. At the start it is
        // disabled, so the first click enables them; if no state comes back it counts as enabled,
        // and the click disables.
        const bool enable = !tabs_->ISENABLED(3).value_or(true);
        for (int tab : {3, 4, 5}) {
            if (enable) tabs_->ENABTAB(tab);
            else tabs_->DISABTAB(tab);
        }
        toggle_->setText(enable ? QStringLiteral("&Disable the link pages (PBTOGGLELINKS)")
                                : QStringLiteral("&Enable the link pages (PBTOGGLELINKS)"));
        // Enabling a tab need not change the selected one, so the list of disabled tabs is
        // refreshed by hand.
        showStatus();
    }

protected:
    void POSTINIT() override {
        NEWDIALOGWINDOW::POSTINIT();
        // With the focus on the tab bar, Home, End and the arrow keys move between tabs at once.
        tabs_->tabBar()->setFocus();
    }

private:
    void showStatus() {
        status_->setText(QStringLiteral("Selected: %1   Disabled: %2")
                             .arg(tabs_->SELECTEDTAB(), tabs_->disabledList().join(QStringLiteral(", "))));
    }
    KELTABCONTROL* tabs_;
    QLabel* status_;
    QPushButton* toggle_;
};

QWidget* openTabs(const QStringList&) { return new UIDEMOTABSWIN; }

const uidemo::PageRegistration page{"tabs", "tab control with disabled tabs", openTabs};

}  // namespace

#include "page_tabs.moc"
