#include "importjournal.h"

#include <QFile>

#include <map>
#include <set>

#include "tables/definitions.h"
#include "xbase/dbf.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::import {

namespace {

const char kHeader[] = "KVIMPORT 1\n";
constexpr int kSyncEvery = 1024;  // lines between syncs of a long run

// A write the disk could not take whole leaves part of a record past the counted ones and no end
// mark: a reader that goes by the file's length takes it for one more record. The file is cut back
// to its counted records and the mark written after them, in room the cut has just freed.
void cutUncountedTail(const std::string& path) {
    xb::File f;
    std::string err;
    if (!f.open(path, true, false, &err)) throw xb::Error(path + ": " + err);
    unsigned char h[12];
    if (f.readSome(0, h, sizeof h) < sizeof h) return;
    const uint64_t count = h[4] | h[5] << 8 | h[6] << 16 | uint64_t(h[7]) << 24;
    const uint64_t end = uint64_t(h[8] | h[9] << 8) + count * uint64_t(h[10] | h[11] << 8);
    if (f.size() <= end + 1) return;
    f.truncate(end + 1);
    f.write(end, "\x1A", 1);
    f.sync();
}

bool unhex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string rtrim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

bool blankImage(const std::string& image) {
    for (std::size_t i = 1; i < image.size(); ++i)
        if (image[i] != ' ') return false;
    return true;
}

}  // namespace

void Journal::open(const QString& path) {
    path_ = path;
    std::string err;
    xb::unlinkPath(native(path));
    if (!file_.open(native(path), true, true, &err)) throw xb::Error(err);
    file_.truncate(0);
    size_ = 0;
    waiting_.clear();
    waitingLines_ = 0;
    holding_ = false;
    write(kHeader);
    file_.sync();
    sinceSync_ = 0;
}

void Journal::write(std::string_view line) {
    file_.write(size_, line.data(), line.size());
    size_ += line.size();
    if (++sinceSync_ >= kSyncEvery) sync();
}

void Journal::lineDone() {
    waiting_ += '\n';
    ++waitingLines_;
    if (!holding_) flush();
}

void Journal::flush() {
    holding_ = false;
    if (waiting_.empty()) return;
    file_.write(size_, waiting_.data(), waiting_.size());
    size_ += waiting_.size();
    sinceSync_ += waitingLines_;
    waiting_.clear();
    waitingLines_ = 0;
    if (sinceSync_ >= kSyncEvery) sync();
}

void Journal::appended(std::string_view table, uint32_t recno, std::string_view field, std::string_view value) {
    static const char digits[] = "0123456789ABCDEF";
    value = xb::trimRight(value);
    waiting_ += "A\t";
    waiting_ += table;
    waiting_ += '\t';
    waiting_ += std::to_string(recno);
    waiting_ += '\t';
    waiting_ += field;
    waiting_ += '\t';
    for (unsigned char c : value) {
        waiting_ += digits[c >> 4];
        waiting_ += digits[c & 15];
    }
    lineDone();
}

void Journal::deleted(std::string_view table, uint32_t recno) {
    waiting_ += "D\t";
    waiting_ += table;
    waiting_ += '\t';
    waiting_ += std::to_string(recno);
    waiting_ += "\t\t";
    lineDone();
}

void Journal::sync() {
    if (!file_.isOpen()) return;
    file_.sync();
    sinceSync_ = 0;
}

void Journal::close() {
    waiting_.clear();
    waitingLines_ = 0;
    holding_ = false;
    if (file_.isOpen()) file_.close();
}

void Journal::remove() {
    close();
    if (path_.isEmpty()) return;
    if (!xb::unlinkPath(native(path_)) && QFile::exists(path_))
        throw xb::Error(native(path_) + ": the journal could not be removed");
}

bool Journal::read(const QString& path, std::vector<JournalEntry>& entries) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = f.readAll();
    if (!all.startsWith(kHeader)) return false;
    entries.clear();
    qsizetype at = qsizetype(sizeof kHeader - 1);
    while (true) {
        const qsizetype end = all.indexOf('\n', at);
        if (end < 0) break;  // a line the kill cut short: its write never happened
        const QList<QByteArray> parts = all.mid(at, end - at).split('\t');
        at = end + 1;
        if (parts.size() != 5 || (parts[0] != "A" && parts[0] != "D")) return false;
        JournalEntry e;
        e.appended = parts[0] == "A";
        e.table = parts[1].toStdString();
        bool ok = false;
        e.recno = parts[2].toUInt(&ok);
        if (!ok) return false;
        e.field = parts[3].toStdString();
        if (!unhex(parts[4].toStdString(), e.value)) return false;
        entries.push_back(std::move(e));
    }
    return true;
}

bool undoEntries(const std::vector<JournalEntry>& entries, QString* why) {
    std::map<std::string, std::vector<const JournalEntry*>> byTable;
    for (const JournalEntry& e : entries) byTable[e.table].push_back(&e);
    bool ok = true;
    auto fail = [&](const std::string& text) {
        ok = false;
        if (why) *why += QString::fromStdString(text) + u'\n';
    };
    for (const auto& [table, list] : byTable) {
        xb::SettingGuard<bool> noAttach(xb::settings().autoOpenStructural, false);
        xb::SettingGuard<bool> showDeleted(xb::settings().deletedHidden, false);
        xb::Table t(table, {xb::OpenMode::Shared});
        if (!t.used()) {
            fail(t.errorMessage());
            continue;
        }
        t.setIndex(table);  // the tags follow the marks; a missing or refused bag is rebuilt later
        try {
            std::string image;
            // Newest first: a record the run deleted and appended is put back as it was.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                const JournalEntry& e = **it;
                if (!t.readRecord(e.recno, image)) continue;  // the append never reached the file
                t.goTo(e.recno);
                if (e.appended) {
                    if (t.deleted()) continue;
                    const std::size_t pos = t.fieldPos(e.field);
                    // A blank record is an append the kill caught before its fields were written.
                    const bool ours = (pos && rtrim(t.getText(pos)) == e.value) || blankImage(image);
                    if (!ours) continue;  // another program's record under that number
                    t.deleteRecord();
                } else if (t.deleted()) {
                    t.recall();
                }
            }
            t.commit();
        } catch (const xb::Error& err) {
            fail(err.what());
        }
        // Under the append lock, so that no other writer stands between its record and its count;
        // when another holds it, its next append writes over the tail anyway.
        if (t.lockAppend()) {
            try {
                cutUncountedTail(t.path());
            } catch (const xb::Error& err) {
                fail(err.what());
            }
            t.unlockAppend();
        }
        t.close();
    }
    static const std::map<std::string, bool (*)()> reindex{
        {"CAVEMAIN", REINDEXCAVEMAIN}, {"CAVEIMAG", REINDEXCAVEIMAG},   {"CAVETOPO", REINDEXCAVETOPO},
        {"CAVEDOCS", REINDEXCAVEDOCS}, {"COUNTRIES", REINDEXCOUNTRIES}, {"CORSYS", REINDEXCORSYS},
        {"PERSPECT", REINDEXPERSPECT}, {"TYPEENTR", REINDEXTYPEENTR}};
    if (ok) {
        // The cave and link tables always: the run wrote the link tables without their index
        // files, which it had marked for a rebuild. A table another window holds open keeps the
        // marks; its next re-index packs them.
        std::set<std::string> tables{"CAVEMAIN", "CAVEIMAG", "CAVETOPO", "CAVEDOCS"};
        for (const auto& [table, list] : byTable) tables.insert(table);
        for (const std::string& table : tables)
            if (const auto r = reindex.find(table); r != reindex.end()) r->second();
    }
    return ok;
}

}  // namespace kv::import
