/*
 * Turns a delimited text file into the table ImportTmp.DBF. check reads the whole file, settles
 * its encoding, brings it to Windows-1252 and refuses it unless each data line has as many zones
 * as there are fields; execute then writes one record per line and logs what it had to change or
 * doubt. Both work on State, which keeps the text, the place of each line in it and the result, so
 * check has to have returned true before execute is called. The new table is built under a name
 * ending in .new and moved into place after it has been closed.
 */
#include "import/textconversion.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/appobject.h"
#include "common/files.h"
#include "common/messagebox.h"
#include "common/texts.h"
#include "winlib/dbserver.h"
#include "winlib/heldlock.h"
#include "xbase/dbf.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::import {

namespace {

// Any language other than F, or no application object at all, gives the English text.
bool french() { return KELAPPOBJ() && KELAPPOBJ()->GLOCLANGUAGE == QLatin1String("F"); }

QString fixed(const char* english, const char* frenchText) {
    return QString::fromUtf8(french() ? frenchText : english);
}

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Goes from one lead byte to the next, checking that the bytes between have the form 10xxxxxx.
// nonAscii tells the caller whether the answer means anything, since plain ASCII is valid in
// either encoding. After a false result it covers just the part that was read.
bool validUtf8(std::string_view s, bool* nonAscii) {
    *nonAscii = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        *nonAscii = true;
        // n is the number of bytes that must follow the lead byte; a stray following byte, C0, C1
        // or F5 and above gives 0 and fails. For C3 A9 n is 1 and i moves on by 2. A sequence cut
        // off by the end of the text fails as well, because i + n is the index of its last byte.
        const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
        if (n == 0 || i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

// Reads the number at the start and ignores what follows. With a comma as decimal, " -12,50 m" is
// collected as "12.50" and gives -12.5, while "1.234" stops at the point and gives 1. Text without
// a digit, such as "" or "-", gives 0; none is kept for a number outside the range of a double.
std::optional<double> leadingNumber(std::string_view text, char decimal) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // The digits are collected with "." whatever the file uses, because from_chars takes no other
    // decimal sign. It takes no leading plus either, so the sign is kept apart.
    std::string canonical;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') canonical += text[i++];
    if (i < text.size() && text[i] == decimal) {
        canonical += '.';
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') canonical += text[i++];
    }
    if (canonical.find_first_of("0123456789") == std::string::npos) return 0.0;
    if (canonical.front() == '.') canonical.insert(canonical.begin(), '0');
    double v = 0;
    const auto [end, ec] = std::from_chars(canonical.data(), canonical.data() + canonical.size(), v);
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

// With decimals, one place goes to the point: width 8 with 2 decimals leaves 5 for the whole part
// and its sign, so 12345.6 passes this count and -12345.6 does not. formatNumber then judges the
// value as it would be written.
bool numericOverflow(double value, int width, int decimals) {
    char whole[400];
    // Adding 0.0 turns the negative zero that trunc makes of -0.5 into 0; it would otherwise print
    // as "-0" and count one character too many. The buffer holds the longest double, 309 digits
    // and a sign.
    const int len = std::snprintf(whole, sizeof whole, "%.0f", std::trunc(value) + 0.0);
    const bool tooLong = decimals > 0 ? len > width - decimals - 1 : len > width;
    return tooLong || !xb::formatNumber(value, width, decimals).has_value();
}

// Outer blanks are trimmed before the quotes are dropped, so blanks inside the quotes survive.
// Then each pair of dollar signs, taken from the left, becomes a line break: "  a$$b" in quotes
// gives two blanks, a, CR LF, b. Of three dollar signs in a row the third stays as text.
std::string zoneText(std::string_view zone) {
    while (!zone.empty() && zone.front() == ' ') zone.remove_prefix(1);
    while (!zone.empty() && zone.back() == ' ') zone.remove_suffix(1);
    std::string unquoted;
    unquoted.reserve(zone.size());
    for (char c : zone)
        if (c != '"') unquoted += c;
    std::string out;
    out.reserve(unquoted.size());
    for (std::size_t i = 0; i < unquoted.size(); ++i)
        if (unquoted[i] == '$' && i + 1 < unquoted.size() && unquoted[i + 1] == '$') {
            out += "\r\n";
            ++i;
        } else {
            out += unquoted[i];
        }
    return out;
}

struct TextConversion::State {
    TextConversionOptions o;
    TextConversionResult result;
    std::string text;  // the file as Windows-1252 bytes
    struct Line {
        // Offset and length instead of a view, so that they stay right when the string they were
        // measured in is moved into text.
        std::size_t at, size;
    };
    std::vector<Line> lines;  // the data lines, the header left out
    // Number of zones on each data line, set by check from the first one; execute splits by it.
    std::size_t zones = 0;

    // Keeps the reason, shows it and returns false, so that check can refuse in a single
    // statement. fail does the same for execute, returning the result.
    bool refuse(const QString& why) {
        result.outcome = TextConversionResult::Refused;
        result.error = why;
        KELERRORBOX(why);
        return false;
    }
    TextConversionResult fail(const QString& why) {
        result.outcome = TextConversionResult::Failed;
        result.error = why;
        KELERRORBOX(why);
        return result;
    }
    std::string_view line(std::size_t i) const { return std::string_view(text).substr(lines[i].at, lines[i].size); }
};

TextConversion::TextConversion(TextConversionOptions options) : s_(std::make_unique<State>()) {
    s_->o = std::move(options);
}
TextConversion::~TextConversion() = default;
const TextConversionResult& TextConversion::result() const { return s_->result; }

// Writes nothing to disk. Each refusal is shown to the user here, so the caller has nothing left
// to report; on true the text and its lines are ready for execute.
bool TextConversion::check() {
    State& s = *s_;
    const QString name = s.o.textFile.trimmed();
    if (s.o.textFile.isEmpty()) return s.refuse(KELTXT(4124));
    if (!KELFILEEXISTS(s.o.textFile) && !KELFILEEXISTS(name)) return s.refuse(KELTXT(4125));
    std::string raw;
    {
        // Binary, so that line ends and zero bytes arrive just as they are in the file.
        std::ifstream in(local(name), std::ios::binary);
        if (!in) return s.refuse(KELTXT(4131));
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return s.refuse(KELTXT(4131));
    }
    // The encoding: Windows-1252 bytes, or UTF-8 (a byte-order mark, or valid with non-ASCII)
    // converted line by line; UTF-16 is refused.
    if (raw.size() >= 2 && ((raw[0] == '\xFF' && raw[1] == '\xFE') || (raw[0] == '\xFE' && raw[1] == '\xFF')))
        return s.refuse(
            fixed("The text file is in UTF-16 (Unicode). Save it as ANSI (Windows-1252) or UTF-8 and "
                  "try the conversion again.",
                  "Le fichier texte est en UTF-16 (Unicode). Enregistrez-le en ANSI (Windows-1252) ou en "
                  "UTF-8 et recommencez la conversion."));
    // UTF-16 without a byte-order mark gives itself away here, since its ASCII characters each
    // carry a zero byte.
    if (raw.find('\0') != std::string::npos)
        return s.refuse(
            fixed("The text file holds zero bytes: it is no plain text (UTF-16?). Save it as ANSI "
                  "(Windows-1252) or UTF-8 and try the conversion again.",
                  "Le fichier texte contient des octets nuls : ce n'est pas du texte simple (UTF-16 ?). "
                  "Enregistrez-le en ANSI (Windows-1252) ou en UTF-8 et recommencez la conversion."));
    bool utf8 = false;
    std::size_t start = 0;
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        utf8 = true;
        start = 3;
    } else {
        bool nonAscii = false;
        // Plain ASCII needs no conversion and is left alone. An accented letter in Windows-1252,
        // such as E9 followed by a plain letter, is not valid UTF-8, so such a file is kept as it
        // is.
        utf8 = validUtf8(raw, &nonAscii) && nonAscii;
    }
    // Lines end in CR LF or LF alone; the last may lack its end.
    std::vector<State::Line> all;
    // A line end at the very end of the file does not add an empty line. "a", CR LF, "b" gives two
    // lines of size 1, at 0 and at 3.
    for (std::size_t at = start; at < raw.size();) {
        std::size_t end = raw.find('\n', at);
        const std::size_t next = end == std::string::npos ? raw.size() : end + 1;
        if (end == std::string::npos) end = raw.size();
        std::size_t size = end - at;
        // A CR is dropped only in front of an LF; one that ends the file stays part of its line.
        if (end < raw.size() && size > 0 && raw[end - 1] == '\r') --size;
        all.push_back({at, size});
        at = next;
    }
    // An empty file becomes one empty line, which the tests below refuse; they can therefore count
    // on a first line.
    if (all.empty()) all.push_back({start, 0});
    if (utf8) {
        std::string converted;
        converted.reserve(raw.size());
        // The lines get new offsets as they go, because the converted text is shorter: é shrinks
        // from two bytes to one. The line ends are not carried over.
        for (std::size_t i = 0; i < all.size(); ++i) {
            bool lossy = false;
            const std::string bytes =
                winlib::fieldBytes(QString::fromUtf8(raw.data() + all[i].at, qsizetype(all[i].size)), &lossy);
            // A character lost from the header does no harm when that line is skipped, as nothing
            // of it is stored.
            if (lossy && !(i == 0 && s.o.skipHeader))
                return s.refuse(fixed("Line %1 of the text file holds a character that Windows-1252 cannot hold. "
                                      "Replace it and try the conversion again.",
                                      "La ligne %1 du fichier texte contient un caractère que Windows-1252 ne peut "
                                      "pas représenter. Remplacez-le et recommencez la conversion.")
                                    .arg(i + 1));
            all[i] = {converted.size(), bytes.size()};
            converted += bytes;
        }
        s.text = std::move(converted);
    } else {
        s.text = std::move(raw);
    }
    const std::size_t first = s.o.skipHeader && all.size() > 1 ? 1 : 0;
    if (s.o.skipHeader && all.size() == 1) return s.refuse(KELTXT(4126));  // only a header
    const char d = s.o.delimiter;
    for (std::size_t i = first; i < all.size(); ++i) {
        const std::string_view l = std::string_view(s.text).substr(all[i].at, all[i].size);
        // One zone more than there are delimiters, so "a;b;" has three with ";", the last one
        // empty. Quotes play no part: a delimiter between them divides as well.
        const std::size_t zones = std::size_t(std::count(l.begin(), l.end(), d)) + 1;
        if (i == first) {
            if (zones == 1) return s.refuse(KELTXT(4126));
            if (zones != s.o.fields.size())
                return s.refuse(KELTXT(4127) + QString::number(zones) + KELTXT(4128) +
                                QString::number(s.o.fields.size()) + KELTXT(4129));
            s.zones = zones;
        }
        // The length is that after conversion, in Windows-1252 bytes. The line number shown counts
        // the header too, so it matches the line in the user's file.
        if (l.size() > std::size_t(kMaxLine) || zones != s.zones)
            return s.refuse(KELTXT(4130) + QString::number(i + 1));
    }
    s.lines.assign(all.begin() + std::ptrdiff_t(first), all.end());
    return true;
}

// Asks the log before each line whether to stop. A stopped run still puts the table with the
// records written so far in place, but leaves out the closing lines of the log.
TextConversionResult TextConversion::execute(LogSink& log) {
    State& s = *s_;
    s.result = {};
    const QString base = s.o.tempFolder + QStringLiteral("ImportTmp");
    const std::string dbf = local(base + QStringLiteral(".DBF")), fpt = local(base + QStringLiteral(".FPT"));
    const std::string fresh = dbf + ".new", freshMemo = xb::companionPath(fresh, ".FPT");
    const QString failedOpen = failedOpenText(QStringLiteral("ImportTmp"));
    // Never made over a table someone holds open (an import wizard, another program).
    if (QFileInfo::exists(base + QStringLiteral(".DBF"))) {
        xb::Table held(dbf, {xb::OpenMode::Exclusive, false});
        if (!held.used())
            return s.fail(failedOpen + QStringLiteral("\r\n") + QString::fromStdString(held.errorMessage()));
    }
    // Needed for the country codes below, and opened before anything is written so that a missing
    // index ends the conversion early.
    xb::Table countries("COUNTRIES", {xb::OpenMode::Shared, true});
    if (!countries.used() || !countries.setIndex("COUNTRIES") || !countries.setOrder("CountriesX1"))
        return s.fail(KELTXT(4142));

    std::vector<xb::FieldDesc> defs;
    for (const TextField& f : s.o.fields) defs.push_back({f.name, f.type, uint16_t(f.width), uint8_t(f.decimals), 0});
    // Errors are ignored, since either file may not exist yet.
    const auto removeFresh = [&] {
        std::error_code ec;
        std::filesystem::remove(fresh, ec);
        std::filesystem::remove(freshMemo, ec);
    };
    const auto writeFailed = [&](const std::string& why) {
        removeFresh();
        return s.fail(fixed("ImportTmp.DBF could not be written; the earlier one is left as it was.",
                            "ImportTmp.DBF n'a pas pu être écrit ; le précédent est resté tel quel.") +
                      QStringLiteral("\r\n") + QString::fromStdString(why));
    };
    bool stopped = false;
    bool memo = false;
    try {
        xb::Table::create(fresh, defs);
        xb::Table out(fresh, {xb::OpenMode::Exclusive, false});
        if (!out.used()) return writeFailed(out.errorMessage());
        memo = !out.memoPath().empty();
        const QString remarks[] = {KELTXT(4132), KELTXT(4133), KELTXT(4134), KELTXT(4135)};
        std::vector<QString> names;
        for (const TextField& f : s.o.fields) names.push_back(QStringLiteral(" ") + QString::fromStdString(f.name));
        // Views into the text of State, filled anew for each line.
        std::vector<std::string_view> zones(s.zones);
        char number[16];
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
            if (log.closeAsked()) {
                stopped = true;
                break;
            }
            const std::string_view l = s.line(i);
            std::size_t at = 0;
            // check has made sure of the number of delimiters, so find succeeds for each zone but
            // the last, which runs to the end of the line.
            for (std::size_t z = 0; z < s.zones; ++z) {
                const std::size_t end = z + 1 < s.zones ? l.find(s.o.delimiter, at) : l.size();
                zones[z] = l.substr(at, end - at);
                at = end + 1;
            }
            if (!out.append()) return writeFailed(out.errorMessage());
            ++s.result.lines;
            std::snprintf(number, sizeof number, "%06d: ", s.result.lines);
            QString line = QString::fromLatin1(number);
            bool remark = false;
            // field counts from 0. One line may collect several remarks, and each adds to the
            // number of errors.
            const auto note = [&](std::size_t field, int which) {
                line += names[field] + remarks[which];
                ++s.result.errors;
                remark = true;
            };
            for (std::size_t z = 0; z < s.zones; ++z) {
                const TextField& f = s.o.fields[z];
                const std::size_t pos = z + 1;
                std::string v = zoneText(zones[z]);
                switch (f.type) {
                    case 'C':
                    case 'M': {
                        const bool cut = f.type == 'C' && int(v.size()) > f.width;
                        if (cut) note(z, 0);
                        if (f.name == "CACYCODE") {
                            // The code is sought at a fixed two characters: "F" becomes "F " and
                            // longer text counts by its first two. An unknown code is noted but
                            // stored all the same, whereas an unknown status below is replaced by
                            // "?".
                            std::string code = v.substr(0, 2);
                            code.resize(2, ' ');
                            if (!countries.seek(xb::Value::character(code))) note(z, 1);
                        } else if (f.name == "CASTATUS") {
                            if (v != "X" && v != "/" && v != "O" && v != "?" && v != "*") {
                                note(z, 2);
                                v = "?";
                            }
                        }
                        if (cut) {
                            // The cut never splits a line break.
                            std::size_t keep = std::size_t(f.width);
                            // With width 5, "abcd" followed by CR LF has its CR at the fifth
                            // place, so 4 characters are kept.
                            if (keep > 0 && v[keep - 1] == '\r' && v[keep] == '\n') --keep;
                            v.resize(keep);
                        }
                        out.putString(pos, v);
                        break;
                    }
                    case 'N': {
                        // A number out of range or too wide for the field is stored as 0 with a
                        // remark; text without any digit counts as 0 without one.
                        const std::optional<double> n = leadingNumber(v, s.o.decimal);
                        if (!n || numericOverflow(*n, f.width, f.decimals)) {
                            note(z, 3);
                            out.putNumber(pos, 0);
                        } else {
                            out.putNumber(pos, *n);
                        }
                        break;
                    }
                    // These four spellings, in capitals, give true; anything else, an empty zone
                    // included, gives false without a remark.
                    case 'L': out.putLogical(pos, v == ".T." || v == "TRUE" || v == "1" || v == "Y"); break;
                    default: break;
                }
            }
            if (!remark) line += QStringLiteral("O.K.");
            log.addLine(line, remark);
        }
        out.commit();
        out.close();
        // Asked after closing, so that an error met while the last data was written out still
        // prevents the renaming.
        if (!out.errorMessage().empty()) return writeFailed(out.errorMessage());
    } catch (const std::exception& e) {
        return writeFailed(e.what());
    }
    // In place only once whole: the memo file first, then the table.
    std::error_code ec;
    if (memo) std::filesystem::rename(freshMemo, fpt, ec);
    // Skipped when the memo file could not be moved, so a new table is not put beside an old memo
    // file.
    if (!ec) std::filesystem::rename(fresh, dbf, ec);
    if (ec) return writeFailed(ec.message());
    // A table without memo fields must not be left lying next to the memo file of an earlier
    // ImportTmp.
    if (!memo) std::filesystem::remove(fpt, ec);
    winlib::syncFolder(s.o.tempFolder);
    s.result.tablePath = QFileInfo(base + QStringLiteral(".DBF")).absoluteFilePath();
    s.result.outcome = stopped ? TextConversionResult::Stopped : TextConversionResult::Finished;
    if (stopped) return s.result;
    if (s.result.errors > 0)
        log.addLine(KELTXT(4136) + QString::number(s.result.errors) + QStringLiteral("\r\n") + KELTXT(4137) +
                        KELTXT(4138) + QStringLiteral("\r\n") + KELTXT(4139) + KELTXT(4140),
                    false);
    else log.addLine(KELTXT(4141), false);
    // A clock passed in the options takes the place of the system's.
    const QDateTime now = s.o.now ? s.o.now() : QDateTime::currentDateTime();
    log.addLine(KELTXT(4113) + QStringLiteral("  ") + KELTXT(4112) + now.toString(QStringLiteral("HH:mm:ss")) + u' ' +
                    now.toString(QStringLiteral("yyyyMMdd")),
                false);
    return s.result;
}

}  // namespace kv::import
