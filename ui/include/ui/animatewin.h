#pragma once
// The wait window of a run without countable steps: an animation (the magnifier for "ZOEKEN", the
// hourglass for any other name) and a message the run changes as it goes. Not topmost, and its
// owner stays enabled.
//
// Protocol: create it with the caller's window and the animation name; CAPTION, MELDING; SHOW; work,
// setting MELDING per stage; DESTROY. The user may close it meanwhile: the run goes on and MELDING
// and DESTROY then do nothing. Whoever made it deletes it.
#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QTimer>

class QLabel;

class ANIMATEWIN : public QDialog {
    Q_OBJECT
public:
    ANIMATEWIN(QWidget* owner, const QString& animation);

    void setCAPTION(const QString& caption) { setWindowTitle(caption); }
    // The message; then lets the pending events through once, so it is painted.
    void setMELDING(const QString& text);
    QString MELDING() const;
    void SHOW();
    void DESTROY();

    // The clip playing: 111 for the search, 110 for every other name.
    int clip() const { return clip_; }
    bool playing() const { return timer_.isActive(); }
    int frameCount() const { return int(frames_.size()); }
    // Shows the next frame (the timer's step; tests call it instead of waiting).
    void nextFrame();
    bool userClosed() const { return userClosed_; }

    void reject() override { close(); }  // Escape closes it as the close box does

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* animation_;
    QLabel* message_;
    QList<QPixmap> frames_;
    int frame_ = 0;
    int clip_ = 110;
    QTimer timer_;
    bool userClosed_ = false;
    bool destroyed_ = false;
};
