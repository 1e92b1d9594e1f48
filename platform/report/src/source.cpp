/*
 * Holds one program-wide factory for record sources; makeSource() returns null while none is set.
 */
#include "report/source.h"

namespace report {

namespace {
SourceFactory& factory() {
    static SourceFactory f;
    return f;
}
}  // namespace

void setSourceFactory(SourceFactory f) { factory() = std::move(f); }

std::unique_ptr<Source> makeSource() { return factory() ? factory()() : nullptr; }

}  // namespace report
