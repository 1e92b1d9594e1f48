/*
 * Collects the pages and options that registration objects announce, mostly before main() runs,
 * and hands out copies of the lists: pages sorted by name, options in order of registration. A
 * separate helper titles, shows and activates a page's window.
 */
#include <QWidget>
#include <algorithm>

#include "ui/tool/uidemo/uidemo.h"

namespace uidemo {
namespace {

// The list is a local static, built at first use: the order in which constants in different source
// files are set up is not fixed, so a global list might not exist yet when a page registers.
std::vector<Page>& allPages() {
    static std::vector<Page> all;
    return all;
}
std::vector<Option>& allOptions() {
    static std::vector<Option> all;
    return all;
}

}  // namespace

PageRegistration::PageRegistration(const char* name, const char* summary,
                                   std::function<QWidget*(const QStringList&)> open) {
    allPages().push_back({QString::fromUtf8(name), QString::fromUtf8(summary), std::move(open)});
}

std::vector<Page> pages() {
    std::vector<Page> sorted = allPages();
    std::sort(sorted.begin(), sorted.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    return sorted;
}

OptionRegistration::OptionRegistration(const char* name, const char* summary,
                                       std::function<int(const QStringList&)> run) {
    allOptions().push_back({QString::fromUtf8(name), QString::fromUtf8(summary), std::move(run)});
}

std::vector<Option> options() { return allOptions(); }

void present(QWidget* window, const QString& pageName) {
    window->setWindowTitle(QStringLiteral("uidemo: ") + pageName);
    window->show();
    // No window manager under Xvfb: without this, focus looks never apply.
    window->raise();
    window->activateWindow();
}

}  // namespace uidemo
