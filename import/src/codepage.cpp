/*
 * Makes a dBASE or FoxPro table in another code page readable as Windows-1252 for the import. The
 * language mark in the table's header selects a charset, through which PageText decodes text.
 * ConvertedCopies::readable() hands back the path itself when no conversion is needed; otherwise
 * it copies the table and its memo file to the temporary folder, marks the copy as Windows-1252
 * and rewrites its character and memo fields. Text that cannot be carried over ends the conversion
 * with a reason. The destructor deletes the copies, and the first readable() call sweeps up those
 * of runs that ended without it.
 */
#include "codepage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "common/appobject.h"
#include "common/files.h"
#include "xbase/codec.h"
#include "xbase/error.h"
#include "xbase/fileio.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace kv::import {

namespace {

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Only the language letter "F" gives the French text; another letter, or no application object,
// gives the English one.
QString fixed(const char* english, const char* french) {
    const bool fr = KELAPPOBJ() && KELAPPOBJ()->GLOCLANGUAGE == QLatin1String("F");
    return QString::fromUtf8(fr ? french : english);
}

bool ascii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The dBASE/FoxPro language driver marks and the code pages they stand for. Kamenicky (0x68),
// Mazovia (0x69) and the Greek Macintosh page (0x98) have no converter in the C library.
struct Mark {
    uint8_t mark;
    const char* charset;
};
constexpr Mark kMarks[] = {
    {0x01, "CP437"},  {0x02, "CP850"},        {0x04, "MACINTOSH"},
    {0x08, "CP865"},  {0x09, "CP437"},        {0x0A, "CP850"},
    {0x0B, "CP437"},  {0x0D, "CP437"},        {0x0E, "CP850"},
    {0x0F, "CP437"},  {0x10, "CP850"},        {0x11, "CP437"},
    {0x12, "CP850"},  {0x13, "CP932"},        {0x14, "CP850"},
    {0x15, "CP437"},  {0x16, "CP850"},        {0x17, "CP865"},
    {0x18, "CP437"},  {0x19, "CP437"},        {0x1A, "CP850"},
    {0x1B, "CP437"},  {0x1C, "CP863"},        {0x1D, "CP850"},
    {0x1F, "CP852"},  {0x22, "CP852"},        {0x23, "CP852"},
    {0x24, "CP860"},  {0x25, "CP850"},        {0x26, "CP866"},
    {0x37, "CP850"},  {0x40, "CP852"},        {0x4D, "CP936"},
    {0x4E, "CP949"},  {0x4F, "CP950"},        {0x50, "CP874"},
    {0x64, "CP852"},  {0x65, "CP866"},        {0x66, "CP865"},
    {0x67, "CP861"},  {0x6A, "CP737"},        {0x6B, "CP857"},
    {0x78, "CP950"},  {0x79, "CP949"},        {0x7A, "CP936"},
    {0x7B, "CP932"},  {0x7C, "CP874"},        {0x7D, "CP1255"},
    {0x7E, "CP1256"}, {0x96, "MAC-CYRILLIC"}, {0x97, "MAC-CENTRALEUROPE"},
    {0xC8, "CP1250"}, {0xC9, "CP1251"},       {0xCA, "CP1254"},
    {0xCB, "CP1253"},
};

// A copy is locked a moment after it is made: one younger than this may be a living run's.
constexpr qint64 kLeftOverAge = 60;

// The byte a run locks in each of its copies: far past every xBase lock byte, and an open file
// description lock, so neither the engine's record locks nor its whole-file open modes meet it.
constexpr uint64_t kCopyLockByte = uint64_t(1) << 62;

QString shortened(const std::string& utf8) {
    QString s = QString::fromUtf8(utf8).trimmed();
    // A text of 40 characters stays whole; one of 41 becomes its first 40 and an ellipsis.
    if (s.size() > 40) s = s.left(40) + QChar(0x2026);
    return s;
}

}  // namespace

// A mark neither tested here nor listed in kMarks gives nullopt: 0x68, for one, so PageText builds
// no decoder for it.
std::optional<const char*> charsetOfMark(uint8_t mark) {
    if (mark == 0x00 || mark == 0x03 || (mark >= 0x57 && mark <= 0x59)) return "";
    for (const Mark& m : kMarks)
        if (m.mark == mark) return m.charset;
    return std::nullopt;
}

// The mark is the byte at offset 29 of the header; a file that cannot be opened, or is shorter
// than 30 bytes, gives nullopt.
std::optional<uint8_t> markOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(29)) return std::nullopt;
    char mark = 0;
    if (f.read(&mark, 1) != 1) return std::nullopt;
    return uint8_t(mark);
}

PageText::PageText(uint8_t mark) : mark_(mark), charset_(charsetOfMark(mark)) {
    if (charset_ && **charset_) decoder_.emplace(*charset_);
}

QString PageText::why() const {
    if (convertible()) return {};
    return fixed("code page 0x%1 of the table cannot be converted",
                 "la page de codes 0x%1 de la table ne peut être convertie")
        .arg(mark_, 2, 16, QLatin1Char('0'));
}

std::optional<std::string> PageText::toUtf8(std::string_view bytes) {
    if (windows1252()) return xb::cp1252ToUtf8(bytes);
    // Has to come before the dereference below, since decoder_ is empty for a mark without a
    // converter.
    if (!convertible()) return std::nullopt;
    return decoder_->toUtf8(bytes);
}

QString PageText::shown(std::string_view bytes) {
    if (const std::optional<std::string> whole = toUtf8(bytes)) return QString::fromStdString(*whole);
    // A byte the page does not define: the others still read.
    QString s;
    for (char c : bytes) {
        // Taken byte by byte, an undefined byte between "a" and "b" gives "a", U+FFFD, "b".
        const std::optional<std::string> one = toUtf8(std::string_view(&c, 1));
        s += one && !one->empty() ? QString::fromStdString(*one) : QString(QChar(QChar::ReplacementCharacter));
    }
    return s;
}

// The body runs before the members are destroyed, so the locks in locks_ are still held while the
// files are removed.
ConvertedCopies::~ConvertedCopies() {
    for (const QString& f : files_) QFile::remove(f);
}

void ConvertedCopies::removeLeftOvers(const QString& tempFolder) {
    const QDir temp(tempFolder);
    for (const QString& name : temp.entryList({QStringLiteral("CP_*.DBF")}, QDir::Files | QDir::Hidden)) {
        // Ours: a regular file (no link) named as the copies are, marked Windows-1252 as each copy is.
        const QString table = temp.filePath(name);
        const QString memo = KELREPLACEEXT(table, QStringLiteral("FPT"));
        // QDir matches name filters without regard to case, so a file named "cp_x.dbf" passes the
        // filter above and is turned away here.
        if (!name.startsWith(QLatin1String("CP_")) || !name.endsWith(QLatin1String(".DBF")) ||
            QFileInfo(table).isSymLink() || markOfFile(table) != uint8_t(0x03))
            continue;
        QFile probe(table);
        // Opened for writing because an exclusive file lock needs a descriptor with write access.
        if (!probe.open(QIODevice::ReadWrite)) continue;
        // No living run reads it (each holds its copies locked), and it is not one being made now.
        const QDateTime made = QFileInfo(table).lastModified();
        // A copy 45 seconds old is left alone even when unlocked, as its run may still be
        // converting it; from 61 seconds on, the lock decides.
        if (made.secsTo(QDateTime::currentDateTime()) > kLeftOverAge &&
            xb::ofdTryLock(probe.handle(), kCopyLockByte, 1, true)) {
            // The memo file goes first: the sweep looks for DBF files, so a memo left without its
            // table would not be found again.
            if (QFileInfo(memo).isFile() && !QFileInfo(memo).isSymLink()) QFile::remove(memo);
            QFile::remove(table);
        }
    }
}

// A null records pointer means the whole table. On failure the result is nullopt with the reason
// in *why, so why must point to a string.
std::optional<QString> ConvertedCopies::readable(const QString& path, uint8_t mark,
                                                 const std::vector<uint32_t>* records, const QString& tempFolder,
                                                 QString* why) {
    if (!swept_) {
        removeLeftOvers(tempFolder);
        swept_ = true;
    }
    PageText text(mark);
    if (text.windows1252()) return path;
    if (!text.convertible()) {
        *why = text.why();
        return std::nullopt;
    }
    const QString page = text.page();

    // The table and its memo file copied whole, so record numbers and memo blocks stay as they are.
    QString memo;
    {
        // Opened to see that the table can be read and to learn where its memo file is; the block
        // closes it again before the files are copied.
        xb::Table original(native(path), {xb::OpenMode::Shared, true});
        if (!original.used()) {
            *why = QString::fromStdString(original.errorMessage());
            return std::nullopt;
        }
        if (original.hasMemo()) memo = QFile::decodeName(QByteArray::fromStdString(original.memoPath()));
    }
    const QString copy =
        tempFolder + QStringLiteral("CP_") + QFileInfo(path).completeBaseName() + QStringLiteral(".DBF");
    const QString copyMemo = KELREPLACEEXT(copy, QStringLiteral("FPT"));
    auto failed = [&](const QString& what) {
        *why = fixed("the converted copy %1 could not be written: %2", "la copie convertie %1 n'a pu être écrite : %2")
                   .arg(QDir::toNativeSeparators(copy), what);
        return std::nullopt;
    };
    // QFile::copy does not overwrite, so an earlier copy has to go first. The names are noted
    // before copying so that the destructor also removes a copy that was left half made.
    for (const QString& f : {copy, copyMemo}) {
        QFile::remove(f);
        files_ << f;
    }
    if (!QFile::copy(path, copy) || (!memo.isEmpty() && !QFile::copy(memo, copyMemo)))
        return failed(fixed("the copy failed", "la copie a échoué"));
    // Locked once converted, so that another run's sweep leaves it alone while this run reads it.
    auto lock = std::make_unique<QFile>(copy);
    if (lock->open(QIODevice::ReadOnly)) locks_.push_back(std::move(lock));
    // A table on a read-only medium gives a read-only copy.
    for (const QString& f : {copy, copyMemo})
        if (QFile::exists(f)) QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The block closes the file, which writes out the buffered byte, before the table is
        // opened exclusively below.
        QFile f(copy);
        if (!f.open(QIODevice::ReadWrite) || !f.seek(29) || f.write("\x03", 1) != 1) return failed(f.errorString());
    }

    // The import wizard hides deleted records process-wide; they are made visible here so that the
    // loop can go to each record number, and the guard ends with this call on every return.
    xb::SettingGuard<bool> all(xb::settings().deletedHidden, false);
    try {
        xb::Table t(native(copy), {xb::OpenMode::Exclusive});
        if (!t.used()) return failed(QString::fromStdString(t.errorMessage()));
        const uint32_t count = t.recCount();
        std::vector<uint32_t> order;
        if (records) {
            // With 10 records in the table, a selection of 7, 3, 7, 12 and 0 becomes 3, 7: numbers
            // out of range are dropped here, then the rest is sorted and made unique so that no
            // record is converted twice.
            for (uint32_t r : *records)
                if (r >= 1 && r <= count) order.push_back(r);
            std::sort(order.begin(), order.end());
            order.erase(std::unique(order.begin(), order.end()), order.end());
        } else {
            for (uint32_t r = 1; r <= count; ++r) order.push_back(r);
        }
        std::vector<std::size_t> texts;
        // Field positions count from 1. Only character and memo fields are converted; the others
        // stay as they were copied.
        for (std::size_t i = 1; i <= t.fieldCount(); ++i)
            if (t.fieldType(i) == 'C' || t.fieldType(i) == 'M') texts.push_back(i);
        for (uint32_t r : order) {
            t.goTo(r);
            for (std::size_t pos : texts) {
                std::string value;
                if (t.fieldType(pos) == 'C') {
                    value = std::string(t.getRaw(pos));
                } else {
                    try {
                        value = t.getMemo(pos);
                    } catch (const xb::MemoError& e) {
                        *why = fixed("record %1: %2", "enregistrement %1 : %2").arg(r).arg(QString::fromUtf8(e.what()));
                        return std::nullopt;
                    }
                }
                if (ascii(value)) continue;  // the same bytes in every page the marks name
                const QString field = QString::fromStdString(t.fieldName(pos));
                const std::optional<std::string> utf8 = text.toUtf8(value);
                if (!utf8) {
                    *why = fixed("record %1, field %2: a byte that code page %3 does not define",
                                 "enregistrement %1, champ %2 : un octet que la page de codes %3 ne définit pas")
                               .arg(r)
                               .arg(field, page);
                    return std::nullopt;
                }
                bool lossy = false;
                // The way leads over UTF-8: byte 0x82 in CP850 is "é" and ends up as 0xE9. A
                // Cyrillic letter from CP866 has no place in Windows-1252, so it sets lossy and
                // the conversion stops rather than store a substitute.
                const std::string bytes = xb::utf8ToCp1252(*utf8, &lossy);
                if (lossy) {
                    *why = fixed("record %1, field %2: \"%3\" (code page %4) holds a character Windows-1252 lacks",
                                 "enregistrement %1, champ %2 : « %3 » (page de codes %4) contient un caractère "
                                 "absent de Windows-1252")
                               .arg(r)
                               .arg(field, shortened(*utf8), page);
                    return std::nullopt;
                }
                t.putString(pos, bytes);
            }
        }
        // Written out and closed before the path is returned, because the table is held
        // exclusively until then.
        t.commit();
        t.close();
    } catch (const xb::Error& e) {
        return failed(QString::fromUtf8(e.what()));
    }
    // If this copy could not be opened for locking, the last entry belongs to an earlier copy or
    // there is none; the name check keeps that one from being taken for it, and the copy is then
    // returned without a lock.
    if (!locks_.empty() && locks_.back()->fileName() == copy)
        xb::ofdTryLock(locks_.back()->handle(), kCopyLockByte, 1, false);
    return copy;
}

}  // namespace kv::import
