#pragma once
// Field texts without the blanks that pad them (only blanks: a tab or line break is content).
#include <QString>

namespace kv {

inline QString blanksTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    return text.mid(from, to - from);
}

}  // namespace kv
