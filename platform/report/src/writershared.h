#pragma once
// What the writers share inside the runtime.
#include <QImage>
#include <QPageLayout>
#include <QSize>
#include <QString>

#include <QStringList>

#include <vector>

#include "report/layout.h"
#include "report/source.h"

namespace report {

// A picture we will show: readable, not larger than kImageMaxSide, a JPEG with its end marker.
bool usableImage(const QString& file);
// Decoded at the size it is shown (within box), under the allocation limit; null when it fails.
QImage decodeImage(const QString& file, QSize box);
QPageLayout pageLayoutOf(const Layout& layout);
// A caption as printed: trimmed, "_" as a blank; none for 0.
QString captionText(const Source& source, int n);
// The totals row of a table: its caption first, each sum under its column.
QStringList totalsRow(const Layout& l, const Source& s, const std::vector<double>& totals);

}  // namespace report
