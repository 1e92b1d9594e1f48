// A small search server for the full-text tests: NOTES.DBF (name, place, zone, memo) in a fresh
// table folder, its index file NOTES.IA beside it.
#pragma once
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "common/searchserver.h"
#include "winlib/modal.h"
#include "xbase/settings.h"

namespace searchtest {

// Encodes a Qt path in the bytes the file system uses, since the xb settings take a std::string.
inline std::string fs(const QString& p) { return QFile::encodeName(p).toStdString(); }

class NOTESRV : public SEARCHSERVER {
public:
    // An empty shared leaves the open mode to the server; pass false for exclusive use, as pack
    // and zap need.
    explicit NOTESRV(const QVariant& shared = {}) {
        CNAME = QStringLiteral("NOTES.DBF");
        INIT(::HYPERLABEL(QStringLiteral("NOTESRV")), {}, shared, {}, {});
    }
    KV_SERVER_FIELD(NAME)
    KV_SERVER_FIELD(PLACE)
    KV_SERVER_FIELD(ZONE)
    KV_SERVER_FIELD(NOTE)

protected:
    void PREINIT() override {
        // Each field's text is followed by '~', so record 1 gives "CUEVA DE LA SALA
        // GRANDE~RAMALES~". ZONE is left out, so a search never matches on it.
        S_SETFIELDKEY({QStringLiteral("NAME"), QStringLiteral("PLACE"), QStringLiteral("NOTE")}, '~');
        S_OUTPUTTYPE = kOutputRecnos;
    }
};

// Holds bare pointers and owns nothing: generated strings must outlive the makeNotes call.
struct Note {
    const char* name;
    const char* place;
    const char* zone;
    const char* note;
    bool deleted;
};

// The six notes most tests search; record 4 is deleted.
inline const std::vector<Note>& sixNotes() {
    static const std::vector<Note> notes = {
        {"Cueva de la Sala Grande", "Ramales", "A", "", false},
        {"Sima de las Salas", "Matienzo", "A", "", false},
        {"Torca del Hoyo", "", "B", "Se llega a la sala por un pozo.", false},
        {"Sala Perdida", "", "A", "", true},
        {"Pozo", "Arredondo", "C", "Galería grande con colada", false},
        {"Cañón", "  Valle", "C", "", false},
    };
    return notes;
}

class SearchServerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before the folder is removed.
    xb::SettingGuard<std::string> folder{xb::settings().defaultFolder};
    winlib::ModalScript boxes;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        xb::settings().defaultFolder = fs(dir.path());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString iaPath() const { return path(QStringLiteral("NOTES.IA")); }

    // The table with its tag NOTESX1 (zone, then name) and, when asked, its full-text index.
    void makeNotes(const std::vector<Note>& notes, bool buildIndex = true) {
        // A failed ASSERT below returns from this function only; the calling test runs on.
        xb::Table::create("NOTES",
                          {{"NAME", 'C', 40, 0}, {"PLACE", 'C', 30, 0}, {"ZONE", 'C', 4, 0}, {"NOTE", 'M', 10, 0}});
        {
            // The inner block ends this exclusive use before the server opens the same table.
            xb::Table t("NOTES", {xb::OpenMode::Exclusive});
            ASSERT_TRUE(t.used()) << t.errorMessage();
            for (const Note& n : notes) {
                ASSERT_TRUE(t.append());
                t.putString("NAME", winlib::fieldBytes(QString::fromUtf8(n.name)));
                t.putString("PLACE", winlib::fieldBytes(QString::fromUtf8(n.place)));
                t.putString("ZONE", n.zone);
                t.putString("NOTE", winlib::fieldBytes(QString::fromUtf8(n.note)));
                if (n.deleted) t.deleteRecord();
            }
            // ZONE fills four characters, so a scope on zone and name is written "A   SIMA".
            // NOTESX1 omits record 4 of sixNotes, NOTESX2 records 5 and 6.
            t.createTags("NOTES", {{"NOTESX1", "ZONE+UPPER(NAME)", "!DELETED()", false},
                                   {"NOTESX2", "UPPER(NAME)", "ZONE <> 'C'", false}});
        }
        if (buildIndex) {
            NOTESRV srv;
            ASSERT_TRUE(srv.USED());
            ASSERT_TRUE(srv.S_BUILD());
        }
    }
    // found({}) is an array without hits, which differs from std::nullopt, the answer when there
    // is no array at all.
    static std::optional<std::vector<int>> found(std::initializer_list<int> recnos) { return std::vector<int>(recnos); }
    // Garbage where the index file was.
    void damageIndex() {
        QFile f(iaPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Longer than the 128-byte header, so a read of the header gets its full length but meets
        // only garbage.
        f.write(QByteArray(300, 'x'));
    }
};

}  // namespace searchtest
