#include "ui/sessionguard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace ui {

namespace {
std::vector<SessionGuard*>& guards() {
    static std::vector<SessionGuard*> list;
    return list;
}
}  // namespace

SessionGuard::SessionGuard(std::function<bool(bool)> mayEnd) : mayEnd_(std::move(mayEnd)) { guards().push_back(this); }

SessionGuard::~SessionGuard() { std::erase(guards(), this); }

bool sessionGuardsAllow(bool mayAsk) {
    // A copy: a guard's box may run events that open or close windows.
    const std::vector<SessionGuard*> asked = guards();
    for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
        if (std::find(guards().begin(), guards().end(), *it) == guards().end()) continue;
        if (!(*it)->mayEnd_(mayAsk)) return false;
    }
    return true;
}

}  // namespace ui
