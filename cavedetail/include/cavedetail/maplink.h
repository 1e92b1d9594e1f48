#pragma once
// The map button of the detail window's first page: the cave's X and Y (kilometres, as page 1
// shows them) in its coordinate system, converted to WGS 84 (kv::caveToWgs84), opened as a web
// map address in the user's browser.
#include <QString>
#include <QUrl>
#include <functional>

#include "common/coordconvert.h"

class QWidget;

namespace kv::maplink {

// "N"/"S" and "E"/"W" parts, each cut or padded with blanks to 12 characters, and the address
// <host>/maps?q=<latitude part> <longitude part>, with its query encoded.
QString latitudePart(const QString& latitude);
QString longitudePart(const QString& longitude);
QUrl mapAddress(const QString& latitude, const QString& longitude);

// The command: the checks (4246), the coordinate-system lookup, the conversion, the messages, and
// the address handed to the desktop. parent owns the boxes.
void showOnMap(QWidget* parent, double x, double y, const QString& corsysCode, const QString& corsysShown);

// Test seams; empty restores the real ones. Without an opener of its own the address goes to the
// desktop's opener program (xdg-open), whose failures are told once it ends.
using UrlOpener = std::function<bool(const QUrl&)>;
void setUrlOpener(UrlOpener opener);
void setOpenerProgram(const QString& program);
// Takes COORDCONVERT's place, with its arguments and result codes (kv::setCoordConverter).
using Converter = kv::CoordConverter;
void setConverter(Converter converter);

}  // namespace kv::maplink
