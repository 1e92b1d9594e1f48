#pragma once
// The log window's in-memory line table: the text of each line and whether it is an error, in the
// order added, with the filter "error lines only" that the view and the saving follow.
#include <QString>
#include <cstddef>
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
    std::size_t count() const { return lines_.size(); }
    const Line& line(std::size_t i) const { return lines_[i]; }

    bool errorsOnly() const { return errorsOnly_; }
    void setErrorsOnly(bool on) { errorsOnly_ = on; }
    bool passes(const Line& l) const { return !errorsOnly_ || l.error; }

    // The log file: per line under the filter "ERR " or four blanks, the text, CR LF; Windows-1252.
    QByteArray fileBytes() const;

private:
    std::vector<Line> lines_;
    bool errorsOnly_ = false;
};

}  // namespace ui
