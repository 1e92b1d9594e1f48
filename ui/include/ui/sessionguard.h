#pragma once
// Windows that may refuse the end of the session (log-off, shut-down). The main window asks them,
// the newest first, before its own question: a dialog with unsaved input answers before the run
// is marked as ended, and a refusal leaves the run as it was.
#include <functional>

namespace ui {

class SessionGuard {
public:
    // mayEnd(mayAsk): false keeps the session going; mayAsk false means no box may be shown.
    explicit SessionGuard(std::function<bool(bool mayAsk)> mayEnd);
    ~SessionGuard();
    SessionGuard(const SessionGuard&) = delete;
    SessionGuard& operator=(const SessionGuard&) = delete;

private:
    friend bool sessionGuardsAllow(bool mayAsk);
    std::function<bool(bool)> mayEnd_;
};

// Every live guard asked, the newest first, up to the first that refuses.
bool sessionGuardsAllow(bool mayAsk);

}  // namespace ui
