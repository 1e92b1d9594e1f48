#pragma once
// A report layout: a text file of our own (see platform/report/README.md) read defensively, since
// users edit it. parseLayout never throws and refuses what it cannot use rather than guess.
#include <QByteArray>
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include <vector>

namespace report {

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double points = 9;
    bool bold = false;
    bool italic = false;
};

// One field of a group, a table column or a memo: the field's name and the caption's text number.
struct FieldItem {
    QString name;
    int caption = 0;
    bool code = false;  // a code field: its description follows it
    bool right = false;  // a table column aligned right (numbers)
    double weight = 1;  // a table column's share of the width
};

struct Block {
    enum Kind { Heading, Fields, Memos, Links };
    Kind kind = Fields;
    int caption = 0;  // a group's caption, 0 for none
    std::vector<FieldItem> items;
    int limitLines = 0;  // memos: at most this many lines each, cut with "…"; 0: whole
    bool images = false, surveys = false, documents = false;
    int imagesCaption = 0, surveysCaption = 0, documentsCaption = 0;  // the groups' captions
};

struct Layout {
    enum Kind { Detail, Table };
    Kind kind = Detail;
    QString pageSize = QStringLiteral("A4");  // A4, A3, A5, Letter, Legal
    bool landscape = false;
    QMarginsF margins{15, 15, 15, 15};  // millimetres
    int cavesPerPage = 1;  // Detail: 1 (more pages when needed) or 2 (each in its half, cut to fit)
    FontSpec body, caption{QStringLiteral("DejaVu Sans"), 9, true}, heading{QStringLiteral("DejaVu Sans"), 13, true},
        title{QStringLiteral("DejaVu Sans"), 11, true}, footer{QStringLiteral("DejaVu Sans"), 7};
    QStringList header, footerLines;  // lines with {PARM1}..{PARM4}, {page}, {pages}, {date}
    std::vector<Block> blocks;  // Detail: in file order
    std::vector<FieldItem> columns;  // Table
    std::vector<FieldItem> under;  // Table: memos wrapped under each row
    QStringList sums;  // Table: fields totalled at the end
    int countCaption = 0;  // Table: the count line's caption, 0 for none
    int totalCaption = 0;  // Table: the totals row's caption
};

// False with the line and the reason in *error for a file we cannot use.
bool parseLayout(const QByteArray& text, Layout* layout, QString* error);
// The file read (at most 1 MB) and parsed.
bool readLayout(const QString& path, Layout* layout, QString* error);

}  // namespace report
