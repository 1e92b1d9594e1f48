// Option --export-pictures DIR: writes the picture of every icon and bitmap class as NAME.png.
#include <cstdio>

#include "ui/pictures.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

int exportAll(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: uidemo --export-pictures DIR\n");
        return 2;
    }
    QString failed;
    if (!ui::exportPictures(args.first(), &failed)) {
        std::fprintf(stderr, "uidemo: cannot write %s\n", qPrintable(failed));
        return 1;
    }
    std::printf("%d pictures written to %s\n", int(ui::pictureClasses().size()), qPrintable(args.first()));
    return 0;
}

const uidemo::OptionRegistration exportOption{"--export-pictures", "writes every picture as NAME.png into DIR",
                                              exportAll};

}  // namespace
