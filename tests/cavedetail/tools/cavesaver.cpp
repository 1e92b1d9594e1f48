// A second saving process for the save's concurrency tests, on the cave table of a folder:
//   kv_cavesaver FOLDER new COUNT PREFIX        waits for a line on stdin, then saves COUNT new caves
//   kv_cavesaver FOLDER update RECNOS ROUNDS-P   waits for a line, then saves the caves (comma list)
//                                               ROUNDS times, named P-recno-round
//   kv_cavesaver FOLDER hold RECNO NAME         saves the cave, stopping before its commit until a line
//                                               comes on stdin (prints "holding" then)
//   kv_cavesaver FOLDER once RECNO NAME         saves the cave once
// One line per save on stdout: "saved KEY RECNO" or "failed TEXT"; exit 0 when every save went through.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "../cavesave_form.h"
#include "cavedetail/cavesave.h"
#include "winlib/dbserver.h"
#include "xbase/settings.h"

namespace {

using kv::cavesave::Outcome;

bool report(const kv::cavesave::Result& r, const cavesavetest::Form& f) {
    const bool ok = r.outcome == Outcome::SavedNew || r.outcome == Outcome::SavedExisting;
    if (ok) std::printf("saved %.0f %ld\n", r.key, r.recno);
    else
        std::printf("failed %s\n",
                    (f.errors.empty() ? QStringLiteral("rejected") : f.errors.front()).toUtf8().constData());
    std::fflush(stdout);
    return ok;
}

void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

bool saveExisting(long recno, const QString& name) {
    cavesavetest::Form f = cavesavetest::Form::valid(name);
    kv::cavesave::Context c;
    c.caveRecNo = recno;
    return report(kv::cavesave::save(f, c), f);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: kv_cavesaver FOLDER new|update|hold|once ARG ARG\n");
        return 2;
    }
    xb::settings().defaultFolder = argv[1];
    const std::string what = argv[2];
    const QString a = QString::fromLocal8Bit(argv[3]), b = QString::fromLocal8Bit(argv[4]);
    bool ok = true;
    if (what == "new") {
        // A pause between taking the key and committing the cave gives the other saver every
        // chance to take the same key, should the save not keep it out.
        kv::cavesave::hooks().keyTaken = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
        waitForLine();
        const int count = a.toInt();
        for (int i = 1; i <= count; ++i) {
            cavesavetest::Form f = cavesavetest::Form::valid(b + u'-' + QString::number(i));
            kv::cavesave::Context c;
            c.newRecord = true;
            ok = report(kv::cavesave::save(f, c), f) && ok;
        }
    } else if (what == "update") {
        waitForLine();
        const QStringList recnos = a.split(u',');
        const int rounds = b.section(u'-', 0, 0).toInt();
        const QString prefix = b.section(u'-', 1);
        for (int round = 1; round <= rounds; ++round)
            for (const QString& r : recnos)
                ok = saveExisting(r.toLong(), prefix + u'-' + r + u'-' + QString::number(round)) && ok;
    } else if (what == "hold") {
        kv::cavesave::hooks().commit = [](DBSERVER& s) {
            std::printf("holding\n");
            std::fflush(stdout);
            waitForLine();
            return s.COMMIT();
        };
        ok = saveExisting(a.toLong(), b);
    } else if (what == "once") {
        ok = saveExisting(a.toLong(), b);
    } else {
        return 2;
    }
    return ok ? 0 : 1;
}
