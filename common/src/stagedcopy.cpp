/*
 * Copies a file through a temporary one that replaces the target only on commit, so a failed copy
 * leaves the old target as it was.
 */
#include "common/stagedcopy.h"

#include <QFile>
#include <QSaveFile>

#include "xbase/fileio.h"

namespace kv {

bool copySynced(const QString& from, const QString& to, QString* why) {
    auto fail = [why](const QFileDevice& f) {
        if (why) *why = f.fileName() + QStringLiteral(": ") + f.errorString();
        return false;
    };
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return fail(in);
    QSaveFile out(to);
    // When no temporary file can be made, the open fails instead of writing straight into the
    // target.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) return fail(out);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) return fail(out);
    // An empty read means end of file or an error; only the first may reach the commit.
    if (in.error() != QFileDevice::NoError) return fail(in);
    if (!out.commit()) return fail(out);
    return true;
}

bool renameOver(const QString& from, const QString& to) {
    return xb::renamePath(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString());
}

}  // namespace kv
