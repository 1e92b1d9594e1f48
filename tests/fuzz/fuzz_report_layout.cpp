// links: Qt6::Core
// The report layout parser on any bytes (users edit the layout files): it accepts or refuses with a
// reason, and what it accepts holds only values the renderer can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/report/src/layout.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    report::Layout layout;
    QString error;
    const bool ok =
        report::parseLayout(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &layout, &error);
    if (ok) {
        if (layout.cavesPerPage < 1 || layout.cavesPerPage > 2) std::abort();
        if (layout.kind == report::Layout::Table && layout.columns.empty()) std::abort();
        for (const auto& c : layout.columns)
            if (!(c.weight > 0)) std::abort();
        if (layout.body.points < 4 || layout.body.points > 72) std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
