#pragma once
// One level of record groups of the grid: consecutive rows with an equal group value form a group
// under a header row. Value and header are callables on the row's record, or expression text over
// the grid's server compiled once when the level is set ("Server:" names the grid's server). The
// header row has its own font, colours, alignment, lines and height; header rows are no records.
#include <QColor>
#include <QFont>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class GROUPLEVEL {
public:
    using Value = std::function<QVariant(int recno)>;
    using Header = std::function<QString(int recno)>;  // recno: the group's first record

    GROUPLEVEL(Value value, Header header) : value_(std::move(value)), header_(std::move(header)) {}
    GROUPLEVEL(const QString& valueText, const QString& headerText) : valueText_(valueText), headerText_(headerText) {}

    const Value& value() const { return value_; }
    const Header& header() const { return header_; }
    const QString& valueText() const { return valueText_; }
    const QString& headerText() const { return headerText_; }

    // Header-row style; unset parts take the grid's.
    std::optional<QFont> font;
    QColor foreground, background;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor lineColour;  // invalid: no lines of their own
    int height = 0;  // 0: the grid's row height
    // Groups start collapsed (one header row per group).
    bool collapsed = true;

private:
    Value value_;
    Header header_;
    QString valueText_, headerText_;
};
