// uidemo PAGE [args]: shows one window of the window library. --list prints the pages.
// The application object runs on KORVELLA_HOME (its Korvella.INI and DBFFiles) when that is set.
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/appobject.h"
#include "common/texts.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// Ends the process when the page's window closes or hides for good (a dialog's done() only hides).
class EndWithWindow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close || event->type() == QEvent::Hide || event->type() == QEvent::Destroy) {
            QPointer<QObject> w = watched;
            QTimer::singleShot(0, qApp, [w] {
                auto* widget = qobject_cast<QWidget*>(w.data());
                if (!widget || !widget->isVisible()) QCoreApplication::quit();
            });
        }
        return false;
    }
};

int usage() {
    std::fprintf(stderr, "usage: uidemo PAGE [args] | --list");
    for (const uidemo::Option& o : uidemo::options()) std::fprintf(stderr, " | %s", qPrintable(o.name));
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The list needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const uidemo::Page& p : uidemo::pages())
            std::printf("%-12s %s\n", qPrintable(p.name), qPrintable(p.summary));
        return 0;
    }
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString first = args.takeFirst();

    // The program's own start: settings file, folders, language library. The language libraries
    // lie in the build's program folder, beside this tool's folder.
    kv::setLanguageFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    if (START() != 0) std::fprintf(stderr, "uidemo: the application object did not start fully\n");

    for (const uidemo::Option& o : uidemo::options())
        if (o.name == first) return o.run(args);
    for (const uidemo::Page& p : uidemo::pages()) {
        if (p.name != first) continue;
        QPointer<QWidget> window = p.open(args);
        if (!window) return 0;
        EndWithWindow ender;
        window->installEventFilter(&ender);
        uidemo::present(window, p.name);
        const int code = app.exec();
        delete window.data();
        return code;
    }
    std::fprintf(stderr, "uidemo: no page %s (see --list)\n", qPrintable(first));
    return 2;
}
