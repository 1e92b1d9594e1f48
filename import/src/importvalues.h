#pragma once
// Copying a record field by field by name into another table, converting to the target's type: C
// from N, L and D as their text; N from C read with "." by our own routine; L from C by the
// logical tokens; D from C as YYYYMMDD; C and M both ways. A value the target cannot hold is
// stored empty and named, never cut into a "****" or written past its field.
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xb {
class Table;
}

namespace kv::import {

// A pair of fields, with their types and the target's size read once for a whole run.
struct FieldCopy {
    std::size_t from = 0, to = 0;
    char fromType = 0, toType = 0;
    int width = 0, decimals = 0;
    int fromWidth = 0;
};

// The pair of fields from and to.
FieldCopy fieldCopy(const xb::Table& source, std::size_t from, const xb::Table& target, std::size_t to);
// The pairs of fields with the same name, in the source's field order.
std::vector<FieldCopy> planCopy(const xb::Table& source, const xb::Table& target);
// Copies the source's current record into the target's; the names of the fields stored empty.
QStringList copyFields(xb::Table& source, xb::Table& target, const std::vector<FieldCopy>& plan);
// One field; false when the value could not be held (the target field is left empty).
bool copyValue(xb::Table& source, xb::Table& target, const FieldCopy& f);

// A number written with the separator (and nothing else but blanks, a sign and digits); none when
// the text is no number. Empty text gives none too.
std::optional<double> parseNumber(std::string_view text, char separator);
// T, Y, J, O, .T., TRUE, 1 and their F, N, .F., FALSE, 0 counterparts, any case; none otherwise.
std::optional<bool> parseLogical(std::string_view text);
// Whether the value fits a numeric field of that width and decimals once rounded as stored.
bool fitsNumeric(double value, int width, int decimals);

}  // namespace kv::import
