#pragma once
// The modal editors of one image, survey-data or document link. A page creates one with itself as
// owner and its grid's server (standing on the grid's current row), calls SHOW, and after a save
// finds the server standing on the record written.

#include <QDialog>

class DBSERVER;

namespace kv::links {
class LinkEditorOwner;
}

class NEWIMAGERECORDWIN : public QDialog {
    Q_OBJECT
public:
    NEWIMAGERECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    // Shows the dialog modally; returns when it has closed.
    void SHOW();

private:
    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
};

class TOPORECORDWIN : public QDialog {
    Q_OBJECT
public:
    TOPORECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    void SHOW();

private:
    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
};

class DOCSRECORDWIN : public QDialog {
    Q_OBJECT
public:
    DOCSRECORDWIN(kv::links::LinkEditorOwner* owner, void* id, DBSERVER* server, void* extra = nullptr);
    void SHOW();

private:
    kv::links::LinkEditorOwner* owner_;
    DBSERVER* server_;
};
