#pragma once
// The progress of a scan while the device sends its image, with Cancel. The window stays usable
// while its owner is disabled; each step lets the events through, so Cancel is heard between two
// reads. Without a known size the bar runs without an end.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv::links {

class ScanProgress : public QDialog {
    Q_OBJECT
public:
    ScanProgress(QWidget* owner, const QString& title);

    // Shows the amount read; false once Cancel was pressed.
    bool step(qint64 done, qint64 total);
    bool cancelled() const { return cancelled_; }

    QProgressBar* bar = nullptr;
    QPushButton* cancelButton = nullptr;

protected:
    void reject() override;

private:
    QLabel* label_ = nullptr;
    bool cancelled_ = false;
};

}  // namespace kv::links
