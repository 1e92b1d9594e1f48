#pragma once
// The three kinds of link the link maintenance works on, and everything the window and its run need
// to know of each: the table and its server class, the list tag and the writer's tag, the fields,
// the filter and the radio button's caption.
#include <QString>

#include <memory>

class DBSERVER;

namespace kv {

struct LinkKind {
    const char* radio;  // the radio button's control name
    int caption;  // its text
    const char* table;  // the table file, as open errors name it
    const char* indexFile;
    const char* listTag;
    const char* writeIndexFile;
    const char* writeTag;
    const char* folderField;
    const char* nameField;
    const char* descriptionField;
    const char* keyField;
    const char* filter;  // empty: none
    // A new server of the kind's class, opened shared.
    std::unique_ptr<DBSERVER> (*open)();

    static const LinkKind& images();
    static const LinkKind& surveyData();
    static const LinkKind& documents();
};

}  // namespace kv
