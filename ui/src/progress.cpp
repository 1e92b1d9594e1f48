/*
 * Shows a small window with a progress bar while a picture loads. loadWithProgress opens the
 * window, lets it appear, then ties its bar to the loader through a hook that lasts as long as the
 * load. The window is destroyed on return, whether or not the load succeeded.
 */
#include "ui/progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <memory>

#include "image/fabpaintlib.h"
#include "image/progresshook.h"
#include "ui/dialogunits.h"

const QString PROGRESS::kCaption = QStringLiteral("Loading...Chargement en cours...");

PROGRESS::PROGRESS(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("PROGRESS"));
    setModal(false);
    // Must come before the dialog units, which are worked out from this font.
    setFont(ui::layoutFont(QStringLiteral("MS Shell Dlg"), 8));
    const ui::DialogUnits units(font());
    const QRect area = units.rect(0, 0, 179, 12);
    setFixedSize(area.size());
    ODCPROGRESSBAR1 = new QProgressBar(this);
    ODCPROGRESSBAR1->setObjectName(QStringLiteral("PROGRESSBAR1"));
    ODCPROGRESSBAR1->setGeometry(area);
    ODCPROGRESSBAR1->setRange(0, 100);
    ODCPROGRESSBAR1->setValue(0);
    ODCPROGRESSBAR1->setTextVisible(false);  // a smooth bar: no percentage
    ODCPROGRESSBAR1->setAccessibleName(kCaption);
    setWindowTitle(kCaption);
    // Centred on the screen the owner is on.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(), area.size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Refusing the event keeps the window open when the user tries to close it; it goes when its
// creator destroys it.
void PROGRESS::closeEvent(QCloseEvent* event) { event->ignore(); }

namespace kv {

bool loadWithProgress(QWidget* owner, image::FABPAINTLIB& picture, const QString& fileName) {
    const auto window = std::make_unique<PROGRESS>(owner);
    window->show();
    // Handles the waiting show and paint events now, since the load then keeps this thread busy.
    QCoreApplication::processEvents();
    bool loaded = false;
    {
        // The inner block ends the hook before the window, and the bar with it, is destroyed.
        const image::ProgressControlScope hook(window->ODCPROGRESSBAR1);
        loaded = picture.CREATEFROMFILE(fileName);
    }
    return loaded;
}

}  // namespace kv
