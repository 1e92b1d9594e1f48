/*
 * Lays out table fields in a record and finds them by name.
 */
#include "xbase/record.h"

#include "xbase/codec.h"

namespace xb {

RecordLayout::RecordLayout(std::vector<FieldDesc> fields) : fields_(std::move(fields)) {
    // Byte 0 is the deletion mark: widths 10 and 8 give offsets 1 and 11, length 19.
    uint32_t off = 1;
    for (FieldDesc& f : fields_) {
        f.offset = off;
        off += f.width;
    }
    recordLength_ = off;
}

int RecordLayout::find(std::string_view name) const {
    if (name.size() > 10) name = name.substr(0, 10);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (iequals(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace xb
