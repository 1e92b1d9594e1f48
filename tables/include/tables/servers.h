#pragma once
// The table servers of the cave, link, code and print-selection tables. Each is made with no
// argument as a rule (file, shared, read-only and driver may be given) and opens its table from the
// table layer's default folder; when the table cannot be opened the server is made all the same,
// not in use: its user tests USED() and NETERR() at once and names it by HYPERLABEL().NAME().
// Every field is read and written as a property of its name (CANAME(), setCANAME(value)).
#include <QStringList>
#include <QVariant>

#include "common/searchserver.h"
#include "winlib/dbserver.h"

#define KV_SERVER_CTOR(NAME)                                                                             \
    explicit NAME(const QVariant& file = {}, const QVariant& shared = {}, const QVariant& readOnly = {}, \
                  const QVariant& driver = {})

// The cave table, with its full-text index CAVEMAIN.IA.
class CAVEMAINSRV : public SEARCHSERVER {
public:
    KV_SERVER_CTOR(CAVEMAINSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    // The key text's fields, in order, joined by "~".
    static const QStringList& keyFields();
    static constexpr char kKeySeparator = '~';

    KV_SERVER_FIELD(CAINTKEY)
    KV_SERVER_FIELD(CANAME)
    KV_SERVER_FIELD(CAENTDATE)
    KV_SERVER_FIELD(CANUMBER)
    KV_SERVER_FIELD(CAOLDNR1)
    KV_SERVER_FIELD(CAOLDNR2)
    KV_SERVER_FIELD(CACYCODE)
    KV_SERVER_FIELD(CAPROVDEP)
    KV_SERVER_FIELD(CALOCAL)
    KV_SERVER_FIELD(CASYSTEM)
    KV_SERVER_FIELD(CAAREA)
    KV_SERVER_FIELD(CAZONE)
    KV_SERVER_FIELD(CAXCOORD)
    KV_SERVER_FIELD(CAYCOORD)
    KV_SERVER_FIELD(CAZCOORD)
    KV_SERVER_FIELD(CAXYMETHOD)
    KV_SERVER_FIELD(CAZMETHOD)
    KV_SERVER_FIELD(CACORSYS)
    KV_SERVER_FIELD(CACORPREC)
    KV_SERVER_FIELD(CACORINFO)
    KV_SERVER_FIELD(CAZCARTO)
    KV_SERVER_FIELD(CAHISTORY)
    KV_SERVER_FIELD(CADESCPOS)
    KV_SERVER_FIELD(CADESCRIP)
    KV_SERVER_FIELD(CATODO)
    KV_SERVER_FIELD(CADEPTH)
    KV_SERVER_FIELD(CADEPTH2)
    KV_SERVER_FIELD(CADEV)
    KV_SERVER_FIELD(CADEV2)
    KV_SERVER_FIELD(CASTATUS)
    KV_SERVER_FIELD(CAAIROBS)
    KV_SERVER_FIELD(CAPERSPECT)
    KV_SERVER_FIELD(CAWORKCODE)
    KV_SERVER_FIELD(CAWORKDESC)
    KV_SERVER_FIELD(CASVYCODE)
    KV_SERVER_FIELD(CAEXPLNAME)
    KV_SERVER_FIELD(CATYPEENTR)
    KV_SERVER_FIELD(CABIBLIO)
    KV_SERVER_FIELD(CAEQUIP)
    KV_SERVER_FIELD(CAHYDRO)
    KV_SERVER_FIELD(CASIFONS)
    KV_SERVER_FIELD(CAACCESS)
    KV_SERVER_FIELD(CAMAP)
    KV_SERVER_FIELD(CAMETINF)
    KV_SERVER_FIELD(CAAUTHOR)
    KV_SERVER_FIELD(CAMODDATE)
    KV_SERVER_FIELD(CAINVNR)
    KV_SERVER_FIELD(CANAMESYN)
    KV_SERVER_FIELD(CAMASSIF)
    KV_SERVER_FIELD(CACONFID)
    KV_SERVER_FIELD(CAREMARK)
    KV_SERVER_FIELD(CAMETINF2)
    KV_SERVER_FIELD(CAINTREST)
    KV_SERVER_FIELD(CAPROTECT)

protected:
    void PREINIT() override;
};

// Link tables: images, survey-data files, documents and web links.
class CAVEIMAGSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(CAVEIMAGSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(IMINTKEY)
    KV_SERVER_FIELD(IMCATEG)
    KV_SERVER_FIELD(IMDESCR)
    KV_SERVER_FIELD(IMNAME)
    KV_SERVER_FIELD(IMDATE)
    KV_SERVER_FIELD(IMAUTHOR)
    KV_SERVER_FIELD(IMPATH)
};

class CAVETOPOSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(CAVETOPOSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(TPINTKEY)
    KV_SERVER_FIELD(TPDESCR)
    KV_SERVER_FIELD(TPNAME)
    KV_SERVER_FIELD(TPDATE)
    KV_SERVER_FIELD(TPAUTHOR)
    KV_SERVER_FIELD(TPTYPE)
    KV_SERVER_FIELD(TPPATH)
};

class CAVEDOCSSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(CAVEDOCSSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(DCINTKEY)
    KV_SERVER_FIELD(DCDESCR)
    KV_SERVER_FIELD(DCNAME)
    KV_SERVER_FIELD(DCDATE)
    KV_SERVER_FIELD(DCAUTHOR)
    KV_SERVER_FIELD(DCWEBLINK)
    KV_SERVER_FIELD(DCWEBURL)
    KV_SERVER_FIELD(DCPATH)
};

// Code tables. Their index files are named without extension in the index list, so a new server
// attaches none and reads in record order; users attach "Countries" and select "CountriesX1" (and
// so on) themselves.
class COUNTRIESSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(COUNTRIESSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(CYCODE)
    KV_SERVER_FIELD(CYDESCR)
    KV_SERVER_FIELD(CYDEACT)
};

class TYPEENTRSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(TYPEENTRSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(TECODE)
    KV_SERVER_FIELD(TEDESCFR)
    KV_SERVER_FIELD(TEDESCUK)
    KV_SERVER_FIELD(TEDEACT)
};

class CORSYSSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(CORSYSSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(CSCODE)
    KV_SERVER_FIELD(CSDESCFR)
    KV_SERVER_FIELD(CSDESCUK)
    KV_SERVER_FIELD(CSDEACT)
    KV_SERVER_FIELD(CSCONVCDE)
    KV_SERVER_FIELD(CSINDEX)
};

class PERSPECTSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(PERSPECTSRV);
    FieldList FIELDDESC() const override;
    IndexList INDEXLIST() const override;
    KV_SERVER_FIELD(PPCODE)
    KV_SERVER_FIELD(PPDESCFR)
    KV_SERVER_FIELD(PPDESCUK)
    KV_SERVER_FIELD(PPDEACT)
};

// The print selection CAPRINT.DBF: no index, record order (NORDER 0). Its writers open it
// exclusively (with the folder and file name and false, or with the exclusive-open setting on).
class CAPRINTSRV : public DBSERVER {
public:
    KV_SERVER_CTOR(CAPRINTSRV);
    FieldList FIELDDESC() const override;
    KV_SERVER_FIELD(PRINTKEY)
};

#undef KV_SERVER_CTOR

namespace kv {

// A server's label: its class name, and a caption that is also its help context.
::HYPERLABEL serverLabel(const char* name, const char* caption);

// "Error description: " + line break + "Can't open a file!" + the server's label name + ".DBF":
// what a user of a server shows when its table could not be opened.
QString openFailureText(const DBSERVER& server);
// The same with the table's file name instead ("CAVEDOCS.DBF"): the link windows' form.
QString tableOpenFailureText(const DBSERVER& server);

}  // namespace kv
