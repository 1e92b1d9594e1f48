#pragma once
// The input-history table EDITSTR.DBF: the strings typed into the autocomplete edit controls, per
// window and control. Its server EDITSTRSRV and field specs; the application object creates, opens,
// re-indexes and closes it (KELTOPAPP::EDITSTRSRVOPEN and its siblings).
#include <QVariant>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "winlib/dbserver.h"
#include "xbase/record.h"

namespace kv {
// The one definition of the input-history table: its fields, in order, and its tag.
const std::vector<xb::FieldDesc>& editStrFields();
inline constexpr const char* kEditStrTag = "EDITSTRX1";
inline constexpr const char* kEditStrKey = "upper(fwindow)+upper(fcontrol)+upper(fstring)";
inline constexpr int kEditStrNameWidth = 30;  // FWINDOW, FCONTROL
inline constexpr int kEditStrStringWidth = 150;  // FSTRING

// A text upper-cased as the table layer upper-cases keys (its fixed Windows-1252 table, never the
// locale's), so a seek value matches the tag's keys.
QString editStrUpper(const QString& text);
// The first 60 characters of a control's keys: window and control name upper-cased, each filled
// with blanks or cut to 30 characters.
QString editStrKey(const QString& window, const QString& control);

// ---- the re-index of one table, for this table and for every table the table definitions know.

struct IndexTag {
    const char* name;
    const char* key;  // stored as written: case and blanks are part of the definition
    bool descending;
};
// The table of that name in the table layer's default folder is opened exclusively (its structural
// index not attached), packed, and the tags are built in one pass over the table (one by one when a
// tag cannot be built), each leaving the records marked deleted out, into "<table>.CDX.new"; that
// file, synced, takes the place of the old index file only once every tag is built. betweenTags
// runs after each tag, also after a failed one. The header flag
// of a structural index follows what is on disk afterwards. False, with the reason in why, when the
// table is missing or open elsewhere (nothing changed), the pack fails (the index untouched), a tag
// fails (the tags before it are kept), or the old index file cannot be erased or replaced (it stays
// as it was, and nothing is built into it).
// afterPack, when given, runs once the pack has succeeded, on the exclusive handle, before the tags.
bool reindexTable(const char* table, std::span<const IndexTag> tags, const std::function<void()>& betweenTags,
                  std::string& why, const std::function<void(xb::Table&)>& afterPack = {});
// Erases the index file (same folder and stem, extension .CDX, any letter case) beside a table file;
// false, with the reason in why, when one is still there afterwards.
bool eraseIndexBeside(const std::string& tablePath, std::string& why);

// The input-history table's one tag, as EDITSTRSRVREINDEX builds it.
std::span<const IndexTag> editStrTags();

// The reason the last EDITSTRSRVREINDEX of this thread returned false; empty after one that succeeded.
const std::string& lastEditStrReindexError();
}  // namespace kv

class EDITSTRSRV : public DBSERVER {
public:
    explicit EDITSTRSRV(const QVariant& file = {}, const QVariant& shared = {}, const QVariant& readOnly = {},
                        const QVariant& driver = {});

    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;

    KV_SERVER_FIELD(FWINDOW)
    KV_SERVER_FIELD(FCONTROL)
    KV_SERVER_FIELD(FSTRDATE)
    KV_SERVER_FIELD(FSTRING)
};

class EDITSTRSRV_FWINDOW : public FIELDSPEC {
public:
    EDITSTRSRV_FWINDOW();
};
class EDITSTRSRV_FCONTROL : public FIELDSPEC {
public:
    EDITSTRSRV_FCONTROL();
};
class EDITSTRSRV_FSTRING : public FIELDSPEC {
public:
    EDITSTRSRV_FSTRING();
};
class EDITSTRSRV_FSTRDATE : public FIELDSPEC {
public:
    EDITSTRSRV_FSTRDATE();
};
