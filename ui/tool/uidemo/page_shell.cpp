// Page "shell": the main-window base with a left pane, two data windows in its client area, menu
// commands by name (one it lacks, reported in the status bar) and the memory items.
#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/kelshellwindow.h"
#include "ui/newdatawindow.h"
#include "ui/newdialogwindow.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

class UIDEMOFORMWIN : public NEWDATAWINDOW {
    Q_OBJECT
public:
    UIDEMOFORMWIN(QWidget* owner, const QString& cave) : NEWDATAWINDOW(owner) {
        setWindowTitle(cave);
        auto* form = new QFormLayout(this->form());
        auto* name = new QLineEdit(cave, this->form());
        name->setObjectName(QStringLiteral("SLECANAME"));
        form->addRow(QStringLiteral("&Name:"), name);
        auto* depth = new QLineEdit(QStringLiteral("-120"), this->form());
        depth->setObjectName(QStringLiteral("SLECADEPTH"));
        form->addRow(QStringLiteral("&Depth:"), depth);
        auto* close = new QPushButton(QStringLiteral("&Close"), this->form());
        close->setObjectName(QStringLiteral("ENDWINDOW"));
        form->addRow(close);
        // The size goes to the surrounding sub-window, and only if the base class made one for
        // this owner.
        if (subWindow()) subWindow()->resize(300, 160);
    }
};

class UIDEMOABOUTWIN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    explicit UIDEMOABOUTWIN(QWidget* owner) : NEWDIALOGWINDOW(owner) {
        setWindowTitle(QStringLiteral("About"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("A plain dialog owned by the main window."), this));
        auto* ok = new QPushButton(QStringLiteral("&OK"), this);
        ok->setObjectName(QStringLiteral("ENDWINDOW"));
        layout->addWidget(ok);
    }
};

class UIDEMOSHELLWIN : public KELSHELLWINDOW {
    Q_OBJECT
public:
    UIDEMOSHELLWIN() {
        auto* file = menuBar()->addMenu(QStringLiteral("&File"));
        // The object name is the command: no action is connected to a slot here, and the names
        // match the invokable methods below. The pane's buttons follow the same rule, so a menu
        // item and a button with one name run the same command.
        auto add = [&](const char* name, const QString& caption) {
            QAction* a = file->addAction(caption);
            a->setObjectName(QString::fromLatin1(name));
        };
        add("OPENFORM", QStringLiteral("Open a &form"));
        add("OPENABOUT", QStringLiteral("Open &About"));
        // This class has no method of this name on purpose; adding one would take away the case
        // that this item and the Missing button show.
        add("OPENNOSUCHWINDOW", QStringLiteral("Open a window the shell &lacks"));
        add("CLOSECHILDREN", QStringLiteral("&Close all windows"));
        file->addSeparator();
        add("ENDSHELL", QStringLiteral("E&xit"));

        auto* pane = leftPane()->layout();
        // Made before the sub-windows and before the first showCount(), which writes to it, but
        // added to the pane only after the buttons so that it stands below them.
        count_ = new QLabel(leftPane());
        pane->addWidget(new QLabel(QStringLiteral("<b>Navigation</b>"), leftPane()));
        auto button = [&](const char* name, const QString& caption) {
            auto* b = new QPushButton(caption, leftPane());
            b->setObjectName(QString::fromLatin1(name));
            pane->addWidget(b);
        };
        button("OPENFORM", QStringLiteral("&Form"));
        button("OPENABOUT", QStringLiteral("&About"));
        button("OPENNOSUCHWINDOW", QStringLiteral("&Missing"));
        pane->addWidget(count_);
        // QLayout has no addStretch(), hence the cast; it holds only as long as the base class
        // gives the left pane a QVBoxLayout.
        static_cast<QVBoxLayout*>(pane)->addStretch();
        leftPane()->setMinimumWidth(150);

        // The pointers are not kept: the owner passed in ties each form to the shell. Both must
        // exist before tileSubWindows() to be laid out side by side.
        new UIDEMOFORMWIN(this, QStringLiteral("Grotte de Han"));
        new UIDEMOFORMWIN(this, QStringLiteral("Trou Bernard"));
        clientArea()->tileSubWindows();
        resize(760, 460);
        updateStatusItems();
        showCount();
        // Qt also sends this signal, with null, when the last active sub-window goes, so the count
        // follows closing as well as opening.
        connect(clientArea(), &QMdiArea::subWindowActivated, this, &UIDEMOSHELLWIN::showCount);
    }

    Q_INVOKABLE void OPENFORM() {
        // The counter is raised before use, so the first form opened by command is "Cave 1"; the
        // two forms from the constructor are not counted in it.
        auto* w = new UIDEMOFORMWIN(this, QStringLiteral("Cave %1").arg(++opened_));
        w->subWindow()->show();
        showCount();
    }
    Q_INVOKABLE void OPENABOUT() {
        auto* w = new UIDEMOABOUTWIN(this);
        // Without this attribute closing would only hide the dialog, destroyed would not be sent
        // and the count would not be refreshed.
        w->setAttribute(Qt::WA_DeleteOnClose);
        // destroyed is sent from within the destructor. The queued connection puts the recount off
        // until the event loop runs again, when the dialog is completely gone.
        connect(w, &QObject::destroyed, this, &UIDEMOSHELLWIN::showCount, Qt::QueuedConnection);
        w->show();
        showCount();
    }
    Q_INVOKABLE void ENDSHELL() { close(); }

private:
    // The second count picks windows by class name, here UIDEMOFORMWIN in lower case; if that
    // class is renamed, this string must follow.
    void showCount() {
        count_->setText(QStringLiteral("Registered: %1\n(forms: %2)")
                            .arg(COUNTCHILD())
                            .arg(COUNTCHILD(QStringLiteral("uidemoformwin"))));
    }
    QLabel* count_;
    int opened_ = 0;
};

QWidget* openShell(const QStringList&) { return new UIDEMOSHELLWIN; }

const uidemo::PageRegistration page{"shell", "main-window base: left pane, sub-windows, registry, status items",
                                    openShell};

}  // namespace

#include "page_shell.moc"
