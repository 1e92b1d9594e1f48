// Stand-ins until the editors are built: each closes at once and writes nothing.
#include "links/linkeditors.h"

#include "links/linkowner.h"

#include <QWidget>

// The owner's page becomes the Qt parent, so the dialog is destroyed with the page at the latest;
// without an owner it has no parent and its lifetime is up to its creator. Both pointers are kept
// as given.
NEWIMAGERECORDWIN::NEWIMAGERECORDWIN(kv::links::LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : QDialog(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {}
void NEWIMAGERECORDWIN::SHOW() {}

TOPORECORDWIN::TOPORECORDWIN(kv::links::LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : QDialog(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {}
void TOPORECORDWIN::SHOW() {}

DOCSRECORDWIN::DOCSRECORDWIN(kv::links::LinkEditorOwner* owner, void*, DBSERVER* server, void*)
    : QDialog(owner ? owner->pageWidget() : nullptr), owner_(owner), server_(server) {}
void DOCSRECORDWIN::SHOW() {}
