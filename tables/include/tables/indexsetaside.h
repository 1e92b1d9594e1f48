#pragma once
// A folder written into every record goes through a tag with long keys (the path tags), a tree
// walk per record; so the index file of an exclusive table is set aside while the records change,
// then built anew from its own tags' definitions and put in its place. A table with more than one
// index file keeps them attached. An index that cannot be built again is removed, so that the
// re-index builds it.
#include <string>
#include <vector>

#include "xbase/table.h"

namespace kv {

class IndexSetAside {
public:
    explicit IndexSetAside(xb::Table& table);
    ~IndexSetAside();
    IndexSetAside(const IndexSetAside&) = delete;
    IndexSetAside& operator=(const IndexSetAside&) = delete;

private:
    xb::Table& table_;
    std::string bag_;
    std::vector<xb::TagSpec> tags_;
};

}  // namespace kv
