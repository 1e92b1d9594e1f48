#pragma once
// The input-history table EDITSTR.DBF: the strings typed into the autocomplete edit controls, per
// window and control. Its server EDITSTRSRV and field specs; the application object creates, opens,
// re-indexes and closes it (KELTOPAPP::EDITSTRSRVOPEN and its siblings).
#include <QVariant>
#include <vector>

#include "winlib/dbserver.h"
#include "xbase/record.h"

namespace kv {
// The one definition of the input-history table: its fields, in order, and its tag.
const std::vector<xb::FieldDesc>& editStrFields();
inline constexpr const char* kEditStrTag = "EDITSTRX1";
inline constexpr const char* kEditStrKey = "upper(fwindow)+upper(fcontrol)+upper(fstring)";
inline constexpr int kEditStrNameWidth = 30;    // FWINDOW, FCONTROL
inline constexpr int kEditStrStringWidth = 150;  // FSTRING

// A text upper-cased as the table layer upper-cases keys (its fixed Windows-1252 table, never the
// locale's), so a seek value matches the tag's keys.
QString editStrUpper(const QString& text);
// The first 60 characters of a control's keys: window and control name upper-cased, each filled
// with blanks or cut to 30 characters.
QString editStrKey(const QString& window, const QString& control);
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
