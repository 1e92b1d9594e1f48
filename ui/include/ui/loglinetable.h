#pragma once
// The log window's in-memory line table: the text of each line and whether it is an error, in the
// order added, with the filter "error lines only" that the view and the saving follow.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class LogLineTable {
public:
    struct Line {
        QString text;  // LOGGING, as added
        bool error;  // FLAG
    };

    // Appends a line; true when the current filter lets it through.
    bool append(const QString& text, bool error);
    std::size_t count() const { return entries_.size(); }
    Line line(std::size_t i) const { return {text(i), entries_[i].error}; }
    QString text(std::size_t i) const;
    bool isError(std::size_t i) const { return entries_[i].error; }

    bool errorsOnly() const { return errorsOnly_; }
    void setErrorsOnly(bool on) { errorsOnly_ = on; }
    bool passes(const Line& l) const { return !errorsOnly_ || l.error; }
    bool passes(std::size_t i) const { return !errorsOnly_ || entries_[i].error; }

    // The log file: per line under the filter "ERR " or four blanks, the text, CR LF; Windows-1252.
    QByteArray fileBytes() const;

private:
    // A run logs several lines for each of a hundred thousand caves: the texts are kept as UTF-8
    // in large blocks rather than one string each (a third of the memory).
    struct Entry {
        uint32_t block;
        uint32_t offset;
        uint32_t size;
        bool error;
    };
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0, blockSize_ = 0;
    bool errorsOnly_ = false;
};

}  // namespace ui
