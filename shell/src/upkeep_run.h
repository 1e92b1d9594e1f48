#pragma once
// What the table upkeep runs share: the wait window of a run, with its owner disabled meanwhile,
// the table folder, and the erase of a table's files in a copy folder.
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class ANIMATEWIN;
class QWidget;

namespace kv::upkeep::detail {

// The wait window ("HOURGLASS") from construction to destruction, with caption and message. The
// owner is disabled for as long, so the events that pass meanwhile start none of its commands;
// it is enabled again at the end unless it was disabled before or a log window of the run keeps it.
class WaitRun {
public:
    WaitRun(QWidget* owner, const QString& caption, const QString& message);
    ~WaitRun();
    WaitRun(const WaitRun&) = delete;
    WaitRun& operator=(const WaitRun&) = delete;
    void setMessage(const QString& message);

private:
    QPointer<QWidget> owner_;
    bool enable_ = false;
    std::unique_ptr<ANIMATEWIN> wait_;
};

// The table layer's default folder, ending in '/'.
QString tableFolder();

// Erases folder/stem.ext for each extension, matching the names without regard to case (every
// file that matches). False when one could not be erased.
bool removeTableFiles(const QString& folder, const QString& stem, const QStringList& extensions);

}  // namespace kv::upkeep::detail
