#pragma once
// The image progress window: one smooth bar from 0 to 100 under the fixed two-language caption
// "Loading...Chargement en cours...", not modal, centred, with no close box. The imaging kit's
// progress hook moves the bar while a picture file is read; the window itself reports nothing.
#include <QDialog>
#include <QString>

class QProgressBar;

namespace image {
class FABPAINTLIB;
}

class PROGRESS : public QDialog {
    Q_OBJECT
public:
    explicit PROGRESS(QWidget* owner = nullptr);

    QProgressBar* ODCPROGRESSBAR1 = nullptr;  // object name PROGRESSBAR1

    static const QString kCaption;

    // Only its creator ends it: Escape and the window system's close leave it open.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

namespace kv {

// A picture load with the progress window: the window is made with the owner and shown, painted
// once, handed to the kit's hook while the file is read, and destroyed; the hook is empty again
// afterwards, whatever the load gave. True when the picture was read.
bool loadWithProgress(QWidget* owner, image::FABPAINTLIB& picture, const QString& fileName);

}  // namespace kv
