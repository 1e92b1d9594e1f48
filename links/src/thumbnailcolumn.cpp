#include "links/thumbnailcolumn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <filesystem>
#include <numeric>
#include <optional>

#include "common/appobject.h"
#include "common/files.h"
#include "image/fabpaintlib.h"
#include "ui/bdatacolumn.h"
#include "ui/gridevent.h"
#include "ui/kelbrowser.h"
#include "ui/kelfabpaintlib.h"
#include "winlib/dbserver.h"

namespace kv::links {

namespace {

const QString kColumn = QStringLiteral("IMAGE");
// The comment key naming the link a cache file was made for.
const QByteArray kLinkKey = QByteArrayLiteral("Link");
// No thumbnail we write comes near this; a bigger file is nobody's thumbnail.
constexpr qint64 kMaxCacheBytes = 1024 * 1024;

QString blanksTrimmed(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ') ++from;
    while (to > from && text[to - 1] == u' ') --to;
    return text.mid(from, to - from);
}

// Folder and name each percent-encoded (so '/' parts them whatever they hold).
QByteArray identity(const ThumbnailLink& link) {
    return QUrl::toPercentEncoding(link.folder) + '/' + QUrl::toPercentEncoding(link.name);
}

// The value of the JPEG comment "key: value" among the markers before the picture data.
std::optional<QByteArray> jpegComment(const QByteArray& b, const QByteArray& key) {
    auto at = [&](qsizetype i) { return uchar(b[i]); };
    if (b.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= b.size()) {
        if (at(i) != 0xFF) return std::nullopt;
        const uchar marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            i += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture data: no comment after
        const qsizetype length = (qsizetype(at(i + 2)) << 8) | at(i + 3);
        if (length < 2 || i + 2 + length > b.size()) return std::nullopt;
        if (marker == 0xFE) {
            const QByteArray payload = b.mid(i + 4, length - 2);
            if (payload.startsWith(key + ": ")) return payload.mid(key.size() + 2);
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// The linked picture's file, absolute; "" when the link names none here.
QString linkFile(const ThumbnailLink& link) {
    if (link.name.isEmpty()) return {};
    const MYAPP* app = KELAPPOBJ();
    const QString base = app && !app->GLOCPROGRAMDIR.isEmpty() ? app->GLOCPROGRAMDIR : kv::programFolder();
    const QString stored = KELREL2ABSPATH(base, link.folder + link.name);
    if (stored.isEmpty()) return {};
    const QString native = kv::nativePath(stored);
    // A path still relative would be read from wherever the process happens to stand.
    return native.isEmpty() || !QDir::isAbsolutePath(native) ? QString() : native;
}

// Under a name of its own first, then renamed onto the cache name (the rename replaces a link
// planted there rather than writing through it), so no reader ever sees a part.
bool writeCache(const QString& cache, KELFABPAINTLIB& picture, const ThumbnailLink& link) {
    picture.setText(QString::fromLatin1(kLinkKey), QString::fromLatin1(identity(link)));
    const QString part =
        cache + u'.' + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const bool written = picture.SAVEASJPEG(file) && file.flush();
    file.close();
    std::error_code failed;
    if (written)
        std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).toStdString()),
                                std::filesystem::path(QFile::encodeName(cache).toStdString()), failed);
    if (!written || failed) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// Rounded halves up, in whole numbers.
int scaled(int width, qint64 numerator, qint64 denominator) {
    return int((2 * qint64(width) * numerator + denominator) / (2 * denominator));
}

class OverrideCursor {
public:
    OverrideCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

}  // namespace

struct ThumbnailColumn::State {
    QPointer<KELBROWSER> grid;
    DBSERVER* server;
    QString thumbDir;
    int size = 0;  // 0: not shown
    int origRowHeight = 0, origMaxRowHeight = 0;  // DORIGROWHEIGHT and the maximum before
};

ThumbnailColumn::ThumbnailColumn(KELBROWSER* grid, DBSERVER* server, QString thumbDir)
    : d_(std::make_unique<State>(State{grid, server, std::move(thumbDir)})) {}

ThumbnailColumn::~ThumbnailColumn() {
    // The column's callables reach this object. Quietly: the page may be going already, so no
    // widths given back and no focus moved.
    KELBROWSER* g = d_->grid;
    if (!g || !g->GETCOLUMN(kColumn)) return;
    g->REMOVECOLUMN(kColumn);
    g->setMAXROWHEIGHT(d_->origMaxRowHeight);
}

bool ThumbnailColumn::shown() const { return d_->size > 0; }
int ThumbnailColumn::size() const { return d_->size; }

int ThumbnailColumn::sizeOf(const QString& setting) {
    const QString s = setting.trimmed();
    if (s == QLatin1String("150")) return 150;
    if (s == QLatin1String("200")) return 200;
    return 100;
}

QString ThumbnailColumn::cacheFile(int recno, int size) const {
    return d_->thumbDir + QStringLiteral("CDP") + QString::number(size) + QString::number(recno) +
           QStringLiteral(".JPG");
}

ThumbnailLink ThumbnailColumn::currentLink() const {
    DBSERVER* s = d_->server;
    if (!s || !s->USED() || s->ATEOF()) return {};
    return {s->RECNO(), blanksTrimmed(s->FIELDGET(QStringLiteral("IMPATH")).toString()),
            blanksTrimmed(s->FIELDGET(QStringLiteral("IMNAME")).toString())};
}

std::vector<int> ThumbnailColumn::widthsMakingRoom(const std::vector<int>& widths, int size) {
    const qint64 total = std::accumulate(widths.begin(), widths.end(), qint64(0));
    if (total <= size) return widths;
    std::vector<int> out;
    for (int w : widths) out.push_back(scaled(w, total - size, total));
    return out;
}

std::vector<int> ThumbnailColumn::widthsGivingBack(const std::vector<int>& widths, int size) {
    const qint64 rest = std::accumulate(widths.begin(), widths.end(), qint64(0));
    if (rest <= 0) return widths;  // S = rest + size is not above size
    std::vector<int> out;
    for (int w : widths) out.push_back(scaled(w, rest + size, rest));
    return out;
}

std::unique_ptr<KELFABPAINTLIB> ThumbnailColumn::GETIMAGE(const ThumbnailLink& link) const {
    if (!shown() || link.recno <= 0) return nullptr;
    QObject* owner = d_->grid ? d_->grid->owner() : nullptr;
    auto picture = std::make_unique<KELFABPAINTLIB>(owner);
    const QString cache = cacheFile(link.recno, d_->size);
    // Read whole, once: the comment and the picture come from the same bytes, whatever another
    // program does to the file meanwhile.
    if (const std::optional<QByteArray> bytes = image::readRegularFile(cache, kMaxCacheBytes, false)) {
        const std::optional<QByteArray> made = jpegComment(*bytes, kLinkKey);
        if (!made) return picture;  // damaged, or not known to be this link's: an empty cell
        if (*made == identity(link)) {
            picture->CREATEFROMDATA(*bytes);
            return picture;
        }
        // Another link's: the records were renumbered since; made again for this one.
    }
    const QString file = linkFile(link);
    if (file.isEmpty() || !picture->CREATEFROMFILE(file, d_->size)) return picture;
    writeCache(cache, *picture, link);  // a cache that cannot be written still shows the picture
    return picture;
}

bool ThumbnailColumn::DRAWVALUE(ui::GridEvent& event) const {
    if (event.value.metaType() != QMetaType::fromType<ThumbnailLink>()) return false;
    const std::unique_ptr<KELFABPAINTLIB> picture = GETIMAGE(event.value.value<ThumbnailLink>());
    if (picture && picture->ISVALID() && event.painter)
        event.painter->drawImage(event.area.topLeft(), picture->image());
    return true;
}

void ThumbnailColumn::recreateCurrent() {
    const ThumbnailLink link = currentLink();
    if (!shown() || link.recno <= 0) return;
    const QString cache = cacheFile(link.recno, d_->size);
    QFile::remove(cache);
    KELFABPAINTLIB picture(d_->grid ? d_->grid->owner() : nullptr);
    const QString file = linkFile(link);
    if (!file.isEmpty() && picture.CREATEFROMFILE(file, d_->size)) writeCache(cache, picture, link);
}

void ThumbnailColumn::show(int size) {
    KELBROWSER* g = d_->grid;
    if (!g) return;
    if (shown()) remove();
    if (size != 150 && size != 200) size = 100;
    std::vector<BDATACOLUMN*> open = g->COLUMNOPENLIST();
    std::vector<int> widths;
    for (BDATACOLUMN* c : open) widths.push_back(c->WIDTH());
    const std::vector<int> fitted = widthsMakingRoom(widths, size);
    for (std::size_t i = 0; i < open.size(); ++i) open[i]->setWIDTH(fitted[i]);
    g->RECALCULATE();
    d_->origRowHeight = g->ROWHEIGHT();
    d_->origMaxRowHeight = g->MAXROWHEIGHT();
    d_->size = size;
    const OverrideCursor hourglass;
    State* d = d_.get();
    auto column = std::make_unique<BDATACOLUMN>(
        kColumn,
        [this](int) {
            const ThumbnailLink link = currentLink();
            return link.recno > 0 ? QVariant::fromValue(link) : QVariant();
        },
        QStringLiteral("Image"));
    column->setWIDTH(size);
    column->setResizable(false);
    column->setReadOnly(true);
    column->cellView.alignment = Qt::AlignLeft | Qt::AlignTop;
    column->setDrawValue([this](ui::GridEvent& e) { return DRAWVALUE(e); });
    // The row as high as its thumbnail: the cache file's when it is this link's, else the picture's
    // header scaled; never a decode.
    column->setCellHeight([this, d](int) {
        const ThumbnailLink link = currentLink();
        if (link.recno <= 0) return 0;
        if (const auto bytes = image::readRegularFile(cacheFile(link.recno, d->size), kMaxCacheBytes, false)) {
            const auto made = jpegComment(*bytes, kLinkKey);
            if (!made) return 0;
            if (*made == identity(link)) return std::max(image::pictureSize(*bytes).height(), 0);
        }
        const QString file = linkFile(link);
        return file.isEmpty() ? 0 : std::max(image::scaledPictureSize(file, d->size).height(), 0);
    });
    g->setMAXROWHEIGHT(size);
    g->ADDCOLUMN(std::move(column), 2);
    g->RECALCULATE();
    g->viewport()->update();
    g->setFocus();
}

void ThumbnailColumn::remove() {
    KELBROWSER* g = d_->grid;
    if (!g || !g->GETCOLUMN(kColumn)) {
        d_->size = 0;
        return;
    }
    std::vector<BDATACOLUMN*> others;
    std::vector<int> widths;
    int own = 0;
    bool open = false;
    for (BDATACOLUMN* c : g->COLUMNOPENLIST()) {
        if (c->NAME().compare(kColumn, Qt::CaseInsensitive) == 0) {
            own = c->WIDTH();
            open = true;
            continue;
        }
        others.push_back(c);
        widths.push_back(c->WIDTH());
    }
    if (open) {
        const std::vector<int> back = widthsGivingBack(widths, own);
        for (std::size_t i = 0; i < others.size(); ++i) others[i]->setWIDTH(back[i]);
        g->RECALCULATE();
    }
    g->REMOVECOLUMN(kColumn);
    g->setMAXROWHEIGHT(d_->origMaxRowHeight);
    if (d_->origRowHeight > 0) g->setROWHEIGHT(d_->origRowHeight);
    g->RECALCULATE();
    d_->size = 0;
    g->setFocus();
}

}  // namespace kv::links
