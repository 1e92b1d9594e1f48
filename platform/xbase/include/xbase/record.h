#pragma once
// The record layout of a table and a read-only view of one raw record. Expressions and index keys are
// evaluated on such a view, straight on the record bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xb {

struct FieldDesc {
    std::string name;  // upper case, at most 10 characters
    char type = 'C';  // C N D L M
    uint16_t width = 0;  // C up to 65535 when read (the Clipper rule), written 1-254
    uint8_t decimals = 0;
    uint32_t offset = 0;  // offset in the record; the deletion flag is byte 0, so the first field is at 1
};

class RecordLayout {
public:
    RecordLayout() = default;
    explicit RecordLayout(std::vector<FieldDesc> fields);  // computes offsets and the record length

    const std::vector<FieldDesc>& fields() const { return fields_; }
    std::size_t fieldCount() const { return fields_.size(); }
    const FieldDesc& field(std::size_t i) const { return fields_[i]; }
    // 0-based index of the field named (any case, first 10 characters significant), -1 when missing.
    int find(std::string_view name) const;
    uint32_t recordLength() const { return recordLength_; }  // 1 + sum of widths

private:
    std::vector<FieldDesc> fields_;
    uint32_t recordLength_ = 1;
};

// Reads memo text by the field's raw pointer bytes; given by the table, may be null.
class MemoReader {
public:
    virtual ~MemoReader() = default;
    virtual std::string readMemo(std::string_view pointerField) const = 0;
};

struct RecordView {
    const RecordLayout* layout = nullptr;
    const char* data = nullptr;  // recordLength() bytes: flag byte, then the fields
    uint32_t recno = 0;
    const MemoReader* memo = nullptr;

    bool deleted() const { return data[0] == '*'; }
    std::string_view raw(std::size_t field) const {
        const FieldDesc& f = layout->field(field);
        return {data + f.offset, f.width};
    }
};

}  // namespace xb
