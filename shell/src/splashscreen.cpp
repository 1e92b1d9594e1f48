/*
 * Puts up a start-up window with a picture, the version and a donation text, which removes itself
 * after a set time. The constructor only lays out the controls; POSTINIT fills them, so SHOW asks
 * for that step before the window becomes visible. SHOW also starts the single-shot timer whose
 * timeout ends in TIMER, where the window is hidden and deleted. In between, event gives up the
 * topmost place while a modal window blocks this one and takes it back afterwards.
 */
#include "shell/splashscreen.h"

#include <QWindow>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "common/appobject.h"
#include "common/texts.h"
#include "shell/version.h"
#include "ui/dialogunits.h"
#include "ui/iconclasses.h"
#include "ui/kelfabpaintlib.h"
#include "ui/pump.h"
#include "winlib/system.h"

namespace kv {

// The name is joined on without a separator, so both folders must end in one. Only the program
// folder is tested for the file; the path in the executable's folder is returned even if nothing
// is there.
QString shippedPicture(const QString& name) {
    const MYAPP* app = KELAPPOBJ();
    if (app && !app->GLOCPROGRAMDIR.isEmpty() && QFileInfo::exists(app->GLOCPROGRAMDIR + name))
        return app->GLOCPROGRAMDIR + name;
    return winlib::executableFolder() + name;
}

QString donationRequest() { return KELTXT(1508) + KELTXT(1509) + QStringLiteral("\r\n") + KELTXT(1510); }

QString donationRequestForEdit() { return donationRequest().replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

}  // namespace kv

SPLASHSCREEN::SPLASHSCREEN(QWidget* owner) : NEWDIALOGWINDOW(owner, false) {
    setObjectName(QStringLiteral("SplashScreen"));
    setWindowTitle(QStringLiteral("Splash"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    // Start-up goes on behind it: the keyboard stays where it is.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);

    const QFont font = ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8);
    setFont(font);
    const ui::DialogUnits du(font);
    setFixedSize(du.x(284), du.y(322));

    ODCSPLASHTEXT = new QLabel(QStringLiteral("Free software for cavers"), this);
    ODCSPLASHTEXT->setObjectName(QStringLiteral("ODCSPLASHTEXT"));
    QFont credit = ui::layoutFont(QStringLiteral("MS Sans Serif"), 10);
    credit.setBold(true);
    ODCSPLASHTEXT->setFont(credit);
    ODCSPLASHTEXT->setAlignment(Qt::AlignCenter);
    ODCSPLASHTEXT->setGeometry(du.rect(4, 291, 133, 12));

    ODCFTVERSION = new QLabel(QStringLiteral("Version"), this);
    ODCFTVERSION->setObjectName(QStringLiteral("ODCFTVERSION"));
    ODCFTVERSION->setGeometry(du.rect(144, 291, 109, 13));

    ODCSPLASHCC = new FABPAINTLIBCTRL(this);
    ODCSPLASHCC->setFrameShape(QFrame::NoFrame);
    ODCSPLASHCC->setObjectName(QStringLiteral("ODCSPLASHCC"));
    ODCSPLASHCC->setAccessibleName(QStringLiteral("Start picture"));
    ODCSPLASHCC->setGeometry(du.rect(4, 2, 276, 199));

    ODCMLEPAYPAL = new QPlainTextEdit(this);
    ODCMLEPAYPAL->setObjectName(QStringLiteral("ODCMLEPAYPAL"));
    ODCMLEPAYPAL->setReadOnly(true);
    ODCMLEPAYPAL->setEnabled(false);
    ODCMLEPAYPAL->setFont(ui::layoutFont(QStringLiteral("Microsoft Sans Serif"), 9));
    // Blue also while disabled, where the style would grey it.
    QPalette blue = ODCMLEPAYPAL->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        blue.setColor(group, QPalette::Text, QColor(0, 0, 255));
    ODCMLEPAYPAL->setPalette(blue);
    ODCMLEPAYPAL->setGeometry(du.rect(4, 203, 276, 77));

    // Must follow the creation of all the controls: the search is recursive and also reaches inner
    // widgets such as the text box's viewport, but a child added later would keep its own focus
    // policy.
    for (QWidget* child : findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
    setWindowIcon(A0_APPICON().handle());
}

SPLASHSCREEN::~SPLASHSCREEN() = default;

// Handed out by reference, so one replacement changes the wait for every splash window; an empty
// function makes SHOW skip it.
SPLASHSCREEN::Waiter& SPLASHSCREEN::waiter() {
    static Waiter wait = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };
    return wait;
}

void SPLASHSCREEN::POSTINIT() {
    NEWDIALOGWINDOW::POSTINIT();
    ODCFTVERSION->setText(VERSIONINFO());
    // The control gets a bare pointer below, so picture_ has to keep the picture alive while it is
    // on display.
    picture_ = std::make_unique<KELFABPAINTLIB>(kv::shippedPicture(QStringLiteral("SPLASH.JPG")), this);
    ODCSPLASHCC->IMAGEFIT(true);
    ODCSPLASHCC->IMAGE(picture_.get());
    ODCMLEPAYPAL->setPlainText(kv::donationRequestForEdit());
}

void SPLASHSCREEN::SHOW() {
    ensurePostInit();
    CENTER();
    show();
    raise();
    // Created and connected once. A second SHOW restarts the full time instead of adding another
    // timeout.
    if (!lifeTimer_) {
        lifeTimer_ = new QTimer(this);
        lifeTimer_->setSingleShot(true);
        connect(lifeTimer_, &QTimer::timeout, this, &SPLASHSCREEN::TIMER);
    }
    lifeTimer_->start(kLifeMilliseconds);
    // Lets the window paint before the wait, which by default sleeps on this thread and handles no
    // events. The timer is already running, so the wait counts towards its time.
    ui::pump();
    if (const Waiter& wait = waiter()) wait(kShowWaitMilliseconds);
}

bool SPLASHSCREEN::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked) stayOnTop(false);
    else if (event->type() == QEvent::WindowUnblocked) stayOnTop(true);
    return NEWDIALOGWINDOW::event(event);
}

// overrideWindowFlags changes only the widget's own record, where setWindowFlags would hide the
// window; the native window, once there is one, is therefore told separately.
void SPLASHSCREEN::stayOnTop(bool onTop) {
    // On top of every window, but never over a question: the user could not see what is asked.
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
    QWindow* native = windowHandle();
    if (!native) return;
    native->setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (onTop) native->raise();
    // Still over the main window, just under the question.
    else if (QWidget* question = QApplication::activeModalWidget()) question->raise();
}

void SPLASHSCREEN::TIMER() {
    if (lifeTimer_) lifeTimer_->stop();
    hide();
    // Deferred because the timer that calls this is a child of the window and is still emitting
    // its signal. The window must therefore be on the heap, and pointers to it go stale
    // afterwards.
    deleteLater();
}
