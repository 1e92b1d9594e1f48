#pragma once
// What a link editor reads of the page that opened it.

class QWidget;

namespace kv::links {

class LinkEditorOwner {
public:
    // The page's new-record flag (LNEWIMAGE, LNEWTOPO, LNEWDOCS): true when the editor adds a link.
    virtual bool newRecordFlag() const = 0;
    // The key of the cave on show (the detail window's SLECAINTKEY), written into the link.
    virtual double caveKey() const = 0;
    // The page itself, the editor's parent.
    virtual QWidget* pageWidget() = 0;

protected:
    ~LinkEditorOwner() = default;
};

}  // namespace kv::links
