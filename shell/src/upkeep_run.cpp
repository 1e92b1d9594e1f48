/*
 * Puts a wait window around a table run and supplies the folder and file-erase helpers such runs
 * need. Construction disables the owner before the window shows, and destruction takes the window
 * down before the owner may be enabled again.
 */
#include "upkeep_run.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include "shell/upkeep_integrity.h"
#include "ui/animatewin.h"
#include "ui/logwindow.h"
#include "ui/pump.h"
#include "xbase/settings.h"

namespace kv::upkeep::detail {

WaitRun::WaitRun(QWidget* owner, const QString& caption, const QString& message) : owner_(owner) {
    // A run started inside another finds the owner already disabled and leaves enable_ false, so
    // only the outer one enables it again.
    if (owner_ && owner_->isEnabled()) {
        enable_ = true;
        owner_->setEnabled(false);
    }
    wait_ = std::make_unique<ANIMATEWIN>(owner, QStringLiteral("HOURGLASS"));
    wait_->setCAPTION(caption);
    wait_->setMELDING(message);
    wait_->SHOW();
}

WaitRun::~WaitRun() {
    wait_->DESTROY();
    wait_.reset();
    LOGWINDOW* log = lastMemoLog();
    // An open log window gives its owner back when it closes.
    if (enable_ && owner_ && !(log && !log->isClosed() && log->isVisible())) owner_->setEnabled(true);
    ui::pump();
}

void WaitRun::setMessage(const QString& message) { wait_->setMELDING(message); }

QString tableFolder() {
    QString f = QFile::decodeName(QByteArray::fromStdString(xb::settings().defaultFolder));
    if (f.isEmpty()) f = QDir::currentPath();
    if (!f.endsWith(u'/')) f += u'/';
    return f;
}

bool removeTableFiles(const QString& folder, const QString& stem, const QStringList& extensions) {
    QDir dir(folder);
    if (!dir.exists()) return true;
    QStringList wanted;
    for (const QString& ext : extensions) wanted << (stem + u'.' + ext).toUpper();
    bool ok = true;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // remove() stands left of "&& ok", so one failure still lets the remaining files be tried.
        if (wanted.contains(name.toUpper())) ok = QFile::remove(dir.filePath(name)) && ok;
    }
    return ok;
}

}  // namespace kv::upkeep::detail
