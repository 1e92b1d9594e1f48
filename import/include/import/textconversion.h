#pragma once
// The text conversion run without its windows: a delimited text file, one cave per line, turned
// into the converted-text table ImportTmp.DBF in the temporary folder, with the cave-table fields
// chosen in the wizard, one zone of each line per field.
//
// check() reads the whole file before anything is written and refuses bad input with one error box
// (an earlier ImportTmp.DBF stays as it was). execute() writes the new table beside the old one as
// ImportTmp.DBF.new and renames it into place only once it is complete, so a failed or killed run
// leaves the earlier table whole.
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/importrun.h"

namespace kv::import {

// One field of the converted table, as the wizard's field list gives it.
struct TextField {
    std::string name;  // upper case, no blanks
    char type = 'C';  // C, M, N or L
    int width = 0;
    int decimals = 0;
};

struct TextConversionOptions {
    QString textFile;  // as typed; leading and trailing blanks are ignored
    QString tempFolder;  // with its trailing separator
    char delimiter = '|';  // '|' or ';'
    char decimal = '.';  // '.' or ','
    bool skipHeader = false;
    std::vector<TextField> fields;
    std::function<QDateTime()> now;  // the clock; none: the system's
};

struct TextConversionResult {
    enum Outcome { Refused, Finished, Stopped, Failed };
    Outcome outcome = Refused;
    QString error;  // the text of the box shown
    QString tablePath;  // the ImportTmp.DBF written (native), empty unless Finished or Stopped
    int lines = 0;  // data lines converted
    int errors = 0;  // remarks
};

// The number a zone begins with: blanks skipped, an optional sign, digits, the symbol and further
// digits; reading stops at any other character. Parsed by our own routine, never by the C locale.
// 0 when the text begins with no number; none when the digits are beyond any double.
std::optional<double> leadingNumber(std::string_view text, char decimal);
// Whether the value overflows the field: the whole part too long for it, or the stored value
// (rounded to the decimals) too wide.
bool numericOverflow(double value, int width, int decimals);
// A zone's text: blanks trimmed, double quotes removed, "$$" made CR LF.
std::string zoneText(std::string_view zone);

class TextConversion {
public:
    explicit TextConversion(TextConversionOptions options);
    ~TextConversion();
    TextConversion(const TextConversion&) = delete;
    TextConversion& operator=(const TextConversion&) = delete;

    // Every check before the first write (the box shown on failure): false when refused.
    bool check();
    // The table written and the lines logged; after check() agreed.
    TextConversionResult execute(LogSink& log);
    const TextConversionResult& result() const;

    // The longest line read; a longer one is refused with its number.
    static constexpr int kMaxLine = 50000;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace kv::import
