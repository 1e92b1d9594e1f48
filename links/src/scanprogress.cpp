/*
 * Shows how far a scan has come and passes on the user's wish to stop: the scanning code calls
 * step() again and again, and its result turns false once Cancel was pressed.
 */
#include "links/scanprogress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::links {

ScanProgress::ScanProgress(QWidget* owner, const QString& title) : QDialog(owner) {
    setObjectName(QStringLiteral("SCANPROGRESS"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    label_ = new QLabel(QStringLiteral("Scanning..."), this);
    bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("PROGRESS"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setAccessibleName(QStringLiteral("Scanning"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CANCEL"));
    connect(cancelButton, &QPushButton::clicked, this, &ScanProgress::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar);
    layout->addWidget(cancelButton, 0, Qt::AlignRight);
    setMinimumWidth(320);
}

bool ScanProgress::step(qint64 done, qint64 total) {
    if (total > 0) {
        bar->setRange(0, 100);
        // 30 of 120 gives 25; a count beyond the total stays at 100.
        bar->setValue(int(std::min<qint64>(100, done * 100 / total)));
    } else {
        // With no known total, the range 0 to 0 turns the bar into Qt's busy indicator.
        bar->setRange(0, 0);
    }
    // Lets a click on Cancel reach reject() during the scan, so that the flag returned next is up
    // to date.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !cancelled_;
}

void ScanProgress::reject() {
    // The window closes when the acquisition ends; Cancel only asks for that.
    cancelled_ = true;
    cancelButton->setEnabled(false);
}

}  // namespace kv::links
