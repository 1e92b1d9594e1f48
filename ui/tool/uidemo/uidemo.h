#pragma once
// The pages of uidemo. Each page is one file that registers itself:
//
//     namespace {
//     QWidget* openTabs(const QStringList& args) { auto* w = new ...; return w; }
//     const uidemo::PageRegistration page{"tabs", "tab control with disabled tabs", openTabs};
//     }
//
// The harness titles the returned window "uidemo: NAME", shows it, activates it and ends the
// process when it closes. A page that runs to its end by itself (a long run that owns its window)
// returns nullptr after the run; the process then ends at once.
// Options that are no page (--export-pictures DIR) register the same way with OptionRegistration.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

namespace uidemo {

struct Page {
    QString name;
    QString summary;
    std::function<QWidget*(const QStringList& args)> open;  // args: what followed the page name
};
struct PageRegistration {
    PageRegistration(const char* name, const char* summary, std::function<QWidget*(const QStringList&)> open);
};
// Sorted by name.
std::vector<Page> pages();

struct Option {
    QString name;  // "--export-pictures"
    QString summary;
    std::function<int(const QStringList& args)> run;  // args: what followed the option; exit code
};
struct OptionRegistration {
    OptionRegistration(const char* name, const char* summary, std::function<int(const QStringList&)> run);
};
std::vector<Option> options();

// Titles, shows and activates a window the way the harness does (for pages that open more).
void present(QWidget* window, const QString& pageName);

}  // namespace uidemo
