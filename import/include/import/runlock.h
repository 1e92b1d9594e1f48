#pragma once
// What a wizard holds while its run writes: the wizard itself and the navigation bar's two
// entries that open the wizards are disabled, so that nothing starts a second run or closes the
// wizard under the run. The log window is a window of its own and stays usable. Everything is
// given back as it was when the lock ends, on every path out of the run.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class OUTLOOKBARDLG;

namespace kv::import {

class RunLock {
public:
    explicit RunLock(QWidget* wizard);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    QPointer<QWidget> wizard_;
    bool wizardWasEnabled_ = false;
    QPointer<OUTLOOKBARDLG> bar_;
    std::vector<QString> items_;  // those this lock disabled
};

}  // namespace kv::import
