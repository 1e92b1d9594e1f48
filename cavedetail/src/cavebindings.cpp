/*
 * Builds three lists out of page 1's control table and the bindings of pages 2 and 3, so that a
 * control described there needs no second entry here. The lists are made on the first call and
 * kept until the process ends, so callers may hold the returned references.
 */
#include "cavedetail/cavebindings.h"

#include <algorithm>

#include "cavedetpag1controls.h"
#include "cavedetpages.h"

namespace kv::cavedetail {

namespace page1 = kv::detailpage1;

const std::vector<Binding>& bindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> out;
        for (const page1::Control& c : page1::controls())
            if (c.field) out.push_back({c.field, c.name, page1::takeOf(c), 1});
        // Page 0 stands for the window itself, which shows the key outside its pages.
        out.push_back({"CAINTKEY", "SLECAINTKEY", Take::Key, 0});
        for (const std::vector<Binding>& page : {page2Bindings(), page3Bindings()})
            out.insert(out.end(), page.begin(), page.end());
        return out;
    }();
    return all;
}

// Ignores case, and gives -1 for a control without a binding, such as one of page 1 that has no
// field.
int pageOf(const QString& control) {
    for (const Binding& b : bindings())
        if (control.compare(QLatin1String(b.control), Qt::CaseInsensitive) == 0) return b.page;
    return -1;
}

const std::vector<const char*>& historyBoxes() {
    static const std::vector<const char*> boxes = [] {
        std::vector<const page1::Control*> rows;
        for (const page1::Control& c : page1::controls())
            if (c.save.remember) rows.push_back(&c);
        // The same number selects and ranks: zero keeps a control out, the others sort upwards.
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->save.remember < b->save.remember; });
        std::vector<const char*> out;
        for (const page1::Control* c : rows) out.push_back(c->name);
        return out;
    }();
    return boxes;
}

const std::vector<LastSave>& lastSaveValues() {
    static const std::vector<LastSave> values = [] {
        std::vector<const page1::Control*> rows;
        for (const page1::Control& c : page1::controls())
            if (c.save.lastSave) rows.push_back(&c);
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->save.lastSaveAt < b->save.lastSaveAt; });
        std::vector<LastSave> out;
        for (const page1::Control* c : rows) out.push_back({c->save.lastSave, c->name, c->kind == page1::Kind::Code});
        return out;
    }();
    return values;
}

}  // namespace kv::cavedetail
