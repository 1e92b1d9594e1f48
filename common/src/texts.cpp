/*
 * Looks up numbered texts in a language library loaded as a data module. Loading checks the file's
 * table first, then gives module and library to a process-wide owner, so the raw pointer handed
 * out is not the caller's to delete. KELTXT and KELTXTDIRECT read through LanguageLibraryHandle,
 * which loading does not set. A number without a text comes back as a marker, T12$ from KELTXT and
 * T12 from KELTXTDIRECT.
 */
#include "common/texts.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "elfcheck/elfcheck.h"
#include "lang/textlib.h"
#include "winlib/codepage.h"
#include "winlib/moduleimage.h"
#include "winlib/system.h"

kv::LanguageLibrary* LanguageLibraryHandle = nullptr;

namespace kv {

// Owns every library loaded in this run; none is unloaded before the process ends.
struct LanguageLibraryOwner {
    // A library's table_ points into the image of its module, so the two have to live equally
    // long.
    std::vector<std::unique_ptr<LanguageLibrary>> libraries;
    std::vector<std::unique_ptr<winlib::DataModule>> modules;
    static LanguageLibraryOwner& get() {
        static LanguageLibraryOwner owner;
        return owner;
    }
};

LanguageLibrary* LanguageLibrary::load(const QString& path, QString* error) {
    auto fail = [&](const QString& why) -> LanguageLibrary* {
        if (error) *error = why;
        return nullptr;
    };
    const QFileInfo info(path);
    if (!info.isFile()) return fail(QStringLiteral("%1: no such file").arg(path));

    QString why;
    std::unique_ptr<winlib::DataModule> module = winlib::DataModule::load(info.absoluteFilePath(), &why);
    if (!module) return fail(why);
    // The table is judged in the bytes that were loaded: a text that lay outside the library's own
    // data (a damaged relocation, say) would be read wherever it points.
    const QByteArray& bytes = module->bytes();
    std::string judged;
    const std::optional<elfcheck::TextTable> found = elfcheck::checkTextTable(
        reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), &judged);
    if (!found || !module->base()) {
        return fail(QStringLiteral("%1: not a language library (%2)")
                        .arg(path, QString::fromStdString(judged)));  // stays mapped, unused
    }
    // The offset found in the checked bytes is applied to the module's base; the entries are read
    // in place there, not copied.
    auto* table = reinterpret_cast<const KvTextEntry*>(module->base() + found->entries);
    const unsigned* count = &found->count;

    auto lib = std::unique_ptr<LanguageLibrary>(new LanguageLibrary);
    lib->path_ = info.absoluteFilePath();
    lib->table_ = table;
    lib->count_ = int(*count);
    LanguageLibraryOwner& owner = LanguageLibraryOwner::get();
    owner.modules.push_back(std::move(module));
    owner.libraries.push_back(std::move(lib));
    return owner.libraries.back().get();
}

std::optional<QString> LanguageLibrary::text(int number) const {
    // Negative numbers are refused before the cast to unsigned, which would turn -1 into
    // 4294967295.
    if (freed_ || number < 0) return std::nullopt;
    const auto* begin = static_cast<const KvTextEntry*>(table_);
    const KvTextEntry* end = begin + count_;
    // The binary search needs the entries in ascending number order. It stops at the first number
    // not below the wanted one: with 10 and 20 in the table, 15 lands on 20 and the equality test
    // rejects it.
    const KvTextEntry* it =
        std::lower_bound(begin, end, unsigned(number), [](const KvTextEntry& e, unsigned n) { return e.number < n; });
    if (it == end || it->number != unsigned(number)) return std::nullopt;
    return winlib::fromCp1252(QByteArray(it->text));
}

namespace {
QString& chosenLanguageFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString languageFolder() {
    const QString& chosen = chosenLanguageFolder();
    // An empty choice, which is also the initial state, means the program's own folder.
    if (chosen.isEmpty()) return winlib::executableFolder();
    return chosen.endsWith(u'/') ? chosen : chosen + u'/';
}

void setLanguageFolder(const QString& folder) { chosenLanguageFolder() = folder; }

QString directText(const LanguageLibrary* library, int n) {
    if (library)
        if (std::optional<QString> t = library->text(n)) return *t;
    return u'T' + QString::number(n);
}

}  // namespace kv

QString KELTXT(int n) {
    if (LanguageLibraryHandle)
        if (std::optional<QString> t = LanguageLibraryHandle->text(n)) return *t;
    return u'T' + QString::number(n) + u'$';
}

// Only the number types listed are looked up; a string such as "12", a bool or an invalid variant
// gives a single space.
QString KELTXT(const QVariant& n) {
    switch (n.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            bool ok = false;
            const qlonglong v = n.toLongLong(&ok);
            // The range is tested before narrowing, since 4294967297 would otherwise become 1 and
            // fetch another text.
            if (ok && v >= INT_MIN && v <= INT_MAX) return KELTXT(int(v));
            return u'T' + n.toString() + u'$';
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = n.toDouble();
            if (!std::isfinite(d)) return QStringLiteral(" ");
            // The test keeps the cast to int defined. The cast drops the fraction, so 12.9 looks
            // up text 12 and -0.5 text 0.
            if (d >= INT_MIN && d <= INT_MAX) return KELTXT(int(d));
            return u'T' + QString::number(d, 'f', 0) + u'$';
        }
        default: return QStringLiteral(" ");
    }
}

QString KELTXTDIRECT(int n) { return kv::directText(LanguageLibraryHandle, n); }
