#pragma once
// The start window: a borderless picture window on top of all others while start-up goes on behind
// it, with the start picture, the version and the donation request. It never takes the keyboard
// focus, and it destroys itself five seconds after SHOW.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/fabpaintlibctrl.h"
#include "ui/newdialogwindow.h"

class KELFABPAINTLIB;
class QLabel;
class QPlainTextEdit;

namespace kv {

// A picture that ships with the program: in the program folder (GLOCPROGRAMDIR), else beside the
// executable.
QString shippedPicture(const QString& name);

// Text 1508, text 1509, CR LF, text 1510 of the language library.
QString donationRequest();
// The same with the line break as an edit control shows it (LF).
QString donationRequestForEdit();

}  // namespace kv

class SPLASHSCREEN : public NEWDIALOGWINDOW {
    Q_OBJECT
public:
    // The owner is the application object, no window: the splash is a top-level window of its own.
    explicit SPLASHSCREEN(QWidget* owner = nullptr);
    ~SPLASHSCREEN() override;

    // Shows it on top, starts the 5-second timer, lets the events through once and waits 500 ms.
    Q_INVOKABLE void SHOW();
    // The timer's end: the window closes and is deleted.
    Q_INVOKABLE void TIMER();

    QLabel* ODCSPLASHTEXT = nullptr;
    QLabel* ODCFTVERSION = nullptr;
    FABPAINTLIBCTRL* ODCSPLASHCC = nullptr;
    QPlainTextEdit* ODCMLEPAYPAL = nullptr;

    // The one-shot timer of SHOW (none before SHOW); tests fire it rather than wait for it.
    QTimer* lifeTimer() const { return lifeTimer_; }
    static constexpr int kLifeMilliseconds = 5000;
    static constexpr int kShowWaitMilliseconds = 500;
    // How SHOW waits (default: the thread sleeps); tests put a recorder in its place.
    using Waiter = std::function<void(int milliseconds)>;
    static Waiter& waiter();

protected:
    void POSTINIT() override;
    // A box or window that waits for an answer blocks the splash: the splash steps below it.
    bool event(QEvent* event) override;

private:
    void stayOnTop(bool onTop);
    std::unique_ptr<KELFABPAINTLIB> picture_;
    QPointer<QTimer> lifeTimer_;
};
