// Draws the pictures of ours that the Tango theme lacks into data/pictures (run by hand after a
// change here; the PNGs are kept in the repository). Some put a small Tango picture over another.
// With file names as arguments only those are drawn again, so the others stay byte for byte.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// The build must define KV_PICTURES_DIR as a string literal, since QStringLiteral accepts nothing
// else. It needs no slash at the end, because save() puts one in.
const QString kOut = QStringLiteral(KV_PICTURES_DIR);
// Filled once in main before the first save() and only read afterwards.
QStringList only;  // the files asked for; empty: all

// The first arg() fills both %1 marks with the size and the second fills %2, so
// ("actions/system-search", 16) reads 16x16/actions/system-search.png under KV_TANGO_DIR. The name
// therefore includes the theme's category folder. A file that cannot be read gives a null image,
// which QPainter draws as nothing.
QImage tango(const QString& name, int size) {
    return QImage(QStringLiteral(KV_TANGO_DIR "/%1x%1/%2.png").arg(size).arg(name));
}

// Each picture passes through here: draw paints on a transparent canvas of w x h pixels with
// antialiasing on, and the result is written as a PNG and reported on the console. The result is
// false only when a write was tried and failed.
bool save(const QString& file, int w, int h, const std::function<void(QPainter&)>& draw) {
    // A picture that was not asked for counts as a success, so a partial run can still end with
    // exit code 0. The match is exact, with extension and case: "euro.png" selects the coin,
    // "euro" selects nothing.
    if (!only.isEmpty() && !only.contains(file)) return true;
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without this fill, the parts that draw leaves alone would
    // hold leftover memory instead of transparency.
    img.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the image is saved, so that painting has
        // ended by then.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    // The target folder is not created here; when it is missing, QImage::save returns false and
    // the picture is reported as FAILED.
    const bool ok = img.save(kOut + QLatin1Char('/') + file, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// Draws a check mark designed on a 32-unit grid, scaled to s pixels with its top-left corner at
// the given point. The same path is stroked twice, dark and wide and then light and narrower,
// which leaves a dark outline of (7.5 - 4.5) / 2 = 1.5 units on each side. The pen widths scale
// along with the points, so a small tick keeps its proportions.
void tick(QPainter& p, qreal s, QPointF at, QColor dark, QColor light) {
    QPainterPath path;
    path.moveTo(at + QPointF(5, 17) * s / 32);
    path.lineTo(at + QPointF(13, 25) * s / 32);
    path.lineTo(at + QPointF(27, 8) * s / 32);
    // drawPath also fills an open path, so a brush left by the caller would colour the triangle
    // between the arms.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark, 7.5 * s / 32, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(light, 4.5 * s / 32, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void cross(QPainter& p) {
    // Both diagonals are drawn in the dark colour before either is drawn in the light one.
    // Finishing one diagonal at a time would lay the second one's dark edge across the first at
    // the centre.
    for (auto [c, w] : {std::pair{QColor(120, 0, 0), 8.0}, std::pair{QColor(220, 40, 30), 5.0}}) {
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
    }
}

// The size is given in pixels rather than points, so the sign does not change with the screen
// resolution. If the font is missing Qt substitutes another, and the shape of the sign changes
// with it. The font and pen stay set on the painter afterwards.
void euroSign(QPainter& p, QRectF r, QColor c, int pixelSize) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, QString(QChar(0x20AC)));
}

// Painted from back to front in fixed 32-pixel coordinates: the body, the lid and the green light
// strip. Edges lie on half pixels because a 1-pixel pen is centred on its line: at 2.5 it covers
// exactly pixel 2, while at a whole number antialiasing would smear it over two. The painter is
// left with the green pen and the lid's brush, so a caller that draws on top sets its own.
void scanner(QPainter& p) {
    QLinearGradient g(0, 14, 0, 27);
    g.setColorAt(0, QColor(230, 230, 226));
    g.setColorAt(1, QColor(150, 150, 146));
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2.5, 15.5, 27, 11), 2, 2);
    p.setBrush(QColor(200, 200, 196));
    // The lid's lower edge lies at 15.5, the same height as the top of the body, so the two
    // outlines meet in one line.
    QPolygonF lid{{3.5, 15.5}, {8.5, 7.5}, {29.5, 9.5}, {28.5, 15.5}};
    p.drawPolygon(lid);
    p.setPen(QPen(QColor(80, 200, 80), 2));
    p.drawLine(QPointF(6, 21), QPointF(26, 21));
}

// Used alone for tankautomaat32.png and as the background of tankeuro32.png, so a change here
// alters both pictures.
void fuelPump(QPainter& p) {
    QLinearGradient g(6, 0, 20, 0);
    g.setColorAt(0, QColor(230, 60, 50));
    g.setColorAt(1, QColor(150, 20, 15));
    p.setPen(QPen(QColor(90, 10, 10), 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(5.5, 4.5, 15, 24), 2, 2);
    p.setBrush(QColor(235, 240, 255));
    p.drawRect(QRectF(8.5, 7.5, 9, 6));
    p.setBrush(QColor(60, 60, 60));
    p.drawRect(QRectF(3.5, 27.5, 19, 3));
    // The hose is an open curve and must not be filled with the dark brush of the foot. It starts
    // at x 20.5, the right edge of the body (5.5 + 15).
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    QPainterPath hose;
    hose.moveTo(20.5, 10);
    hose.cubicTo(28, 10, 28, 22, 25, 24);
    p.drawPath(hose);
    p.setBrush(QColor(40, 40, 40));
    // The 2-pixel hose pen is still set and adds 1 pixel all round, so this 4 x 5 rectangle
    // appears as 6 x 7.
    p.drawRect(QRectF(23, 6, 4, 5));
}

void magnifier(QPainter& p, QPointF c, qreal r, qreal handle) {
    // At 45 degrees the rim lies r / sqrt(2) from the centre along both axes, and that is where
    // the handle starts. With r = 5 and the centre at 6.5, the handle runs from about 10.0 to 14.5
    // on both axes, which just fits a 16-pixel picture.
    const qreal d = r / std::sqrt(2.0);
    p.setPen(QPen(QColor(60, 40, 20), handle, Qt::SolidLine, Qt::RoundCap));
    // The handle comes before the lens so that the rim covers its round inner end.
    p.drawLine(c + QPointF(d, d), c + QPointF(d + r * 0.9, d + r * 0.9));
    QRadialGradient g(c - QPointF(r / 3, r / 3), r);
    // Both stops are partly transparent, so whatever was painted before still shows faintly
    // through the glass.
    g.setColorAt(0, QColor(255, 255, 255, 230));
    g.setColorAt(1, QColor(170, 200, 230, 200));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 70), r / 3.5));
    p.drawEllipse(c, r, r);
}

// The base picture is read at 32 pixels and scaled to baseSize, while the small one is put
// unscaled at (16, 16), filling the bottom right quarter. That place does not move with baseSize.
void overlay(QPainter& p, const QString& base, const QString& small, int baseSize = 32) {
    p.drawImage(QRect(0, 0, baseSize, baseSize), tango(base, 32));
    p.drawImage(QPoint(32 - 16, 32 - 16), tango(small, 16));
}

// The application icon: a cave mouth in a rock face, a lamp glowing inside.
void appIcon(QPainter& p) {
    // Gradient points are in the painter's coordinates, not relative to the shape, so moving the
    // hill means moving these too. The layers go from back to front: rock, cracks, cave mouth,
    // glow, lamp.
    QLinearGradient rock(0, 3, 0, 31);
    rock.setColorAt(0, QColor(185, 155, 110));
    rock.setColorAt(1, QColor(105, 80, 52));
    p.setPen(QPen(QColor(60, 40, 25), 1));
    p.setBrush(rock);
    QPainterPath hill;
    hill.moveTo(1, 30.5);
    hill.lineTo(1, 15);
    hill.cubicTo(4, 5, 11, 2.5, 17, 3);
    hill.cubicTo(24, 3.5, 30, 9, 31, 17);
    hill.lineTo(31, 30.5);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setPen(QPen(QColor(80, 58, 35), 1));
    p.drawLine(QPointF(4, 12), QPointF(9, 9));
    p.drawLine(QPointF(24, 8), QPointF(28, 12));
    QPainterPath mouth;
    // The mouth rests on the same base line as the hill, y 30.5, so the opening reaches the ground
    // without a strip of rock below it.
    mouth.moveTo(7.5, 30.5);
    mouth.cubicTo(7.5, 18, 11, 11.5, 16, 11.5);
    mouth.cubicTo(21, 11.5, 24.5, 18, 24.5, 30.5);
    mouth.closeSubpath();
    p.setPen(QPen(QColor(40, 25, 15), 1));
    p.setBrush(QColor(18, 12, 10));
    p.drawPath(mouth);
    // The gradient radius equals that of the circle drawn with it, and the outer stop has alpha 0,
    // so the light fades out exactly at the circle's edge instead of ending in a visible ring.
    QRadialGradient glow(QPointF(16, 24), 7);
    glow.setColorAt(0, QColor(255, 230, 120, 230));
    glow.setColorAt(1, QColor(255, 200, 60, 0));
    // Without this the dark pen of the mouth would outline both the glow and the lamp.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(16, 24), 7, 7);
    p.setBrush(QColor(255, 250, 200));
    p.drawEllipse(QPointF(16, 24), 1.8, 1.8);
}

// An exploration status: a disc of its colour with the sign of its code in white.
void statusIcon(QPainter& p, QColor light, QColor dark, const std::function<void(QPainter&)>& sign) {
    // The gradient's centre lies up and to the left of the disc's centre at (16, 16), which makes
    // the disc look lit from that side.
    QRadialGradient g(QPointF(12, 11), 19);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.setBrush(g);
    p.setPen(QPen(dark.darker(160), 1.5));
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setBrush(Qt::NoBrush);
    // The brush and pen are set before the sign is called, so a sign can simply draw its lines; it
    // may also set a pen of its own.
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    sign(p);
}

// The red status signs: a red ring, with a sign in red inside it.
void redStatusIcon(QPainter& p, const std::function<void(QPainter&)>& sign) {
    // The inside is filled with opaque white, so the sign stands on white whatever colour the icon
    // is shown on.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(255, 0, 0), 3.5));
    // The 3.5-pixel pen is centred on the outline at 3 and 29, so the ring covers 1.25 to 30.75
    // and is not cut off at the picture's edge.
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 0, 0), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    sign(p);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, whose constructor chooses the platform plugin. With
    // "offscreen" the program runs without a display; the application object itself is needed for
    // drawing text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The first argument is the program's own name and is dropped. Qt has already taken out the
    // options it handles itself.
    only = app.arguments().mid(1);
    // Joined with &= rather than &&, so one failed picture does not stop the later ones from being
    // drawn while the failure is still remembered.
    bool ok = true;
    ok &= save(QStringLiteral("icookup.png"), 32, 32, [](QPainter& p) {
        tick(p, 32, {0, 0}, QColor(0, 90, 0), QColor(70, 190, 60));
    });
    ok &= save(QStringLiteral("checkmark.png"), 32, 32, [](QPainter& p) {
        tick(p, 32, {0, 0}, QColor(20, 20, 20), QColor(20, 130, 40));
    });
    ok &= save(QStringLiteral("iconoup.png"), 32, 32, cross);
    ok &= save(QStringLiteral("filterup.png"), 32, 32, [](QPainter& p) {
        QLinearGradient g(4, 0, 28, 0);
        g.setColorAt(0, QColor(120, 170, 230));
        g.setColorAt(1, QColor(40, 80, 160));
        p.setPen(QPen(QColor(20, 40, 90), 1.2));
        p.setBrush(g);
        p.drawPolygon(QPolygonF{{3.5, 5.5}, {28.5, 5.5}, {18.5, 16.5}, {18.5, 27.5}, {13.5, 24.5}, {13.5, 16.5}});
        p.setBrush(QColor(200, 225, 255));
        // The ellipse is drawn over the funnel's straight top edge at y 5.5 and turns it into a
        // round opening.
        p.drawEllipse(QRectF(4.5, 3.5, 23, 4));
    });
    ok &= save(QStringLiteral("scan32.png"), 32, 32, scanner);
    ok &= save(QStringLiteral("scanselect32.png"), 32, 32, [](QPainter& p) {
        scanner(p);
        // Here the small picture goes to the lower left corner, unlike in overlay(), which always
        // uses the lower right.
        p.drawImage(QPoint(0, 16), tango(QStringLiteral("actions/system-search"), 16));
    });
    ok &= save(QStringLiteral("prtsetup32.png"), 32, 32, [](QPainter& p) {
        overlay(p, QStringLiteral("devices/printer"), QStringLiteral("categories/preferences-system"));
    });
    ok &= save(QStringLiteral("onlinehelp32.png"), 32, 32, [](QPainter& p) {
        overlay(p, QStringLiteral("apps/internet-web-browser"), QStringLiteral("apps/help-browser"));
    });
    ok &= save(QStringLiteral("reindex32.png"), 32, 32, [](QPainter& p) {
        overlay(p, QStringLiteral("mimetypes/x-office-spreadsheet"), QStringLiteral("actions/view-refresh"));
    });
    ok &= save(QStringLiteral("bevestiging32.png"), 32, 32, [](QPainter& p) {
        p.drawImage(QPoint(0, 0), tango(QStringLiteral("mimetypes/x-office-document"), 32));
        // With s = 20 the grid is scaled by 0.625: the tick's first point (5, 17) becomes (3.125,
        // 10.625) and, moved by (12, 12), lands on (15.125, 22.625). The mark stays within the
        // lower right part of the page.
        tick(p, 20, {12, 12}, QColor(0, 90, 0), QColor(70, 190, 60));
    });
    ok &= save(QStringLiteral("txt2dbf32.png"), 32, 32, [](QPainter& p) {
        // The 32-pixel page is scaled down to 22, which leaves the strip below it free for the
        // arrow at y 28 and the lower right corner for the sheet.
        p.drawImage(QRect(0, 0, 22, 22), tango(QStringLiteral("mimetypes/text-x-generic"), 32));
        p.drawImage(QPoint(16, 16), tango(QStringLiteral("mimetypes/x-office-spreadsheet"), 16));
        p.setPen(QPen(QColor(30, 90, 200), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 28), QPointF(12, 28));
        p.drawLine(QPointF(12, 28), QPointF(9, 25));
        p.drawLine(QPointF(12, 28), QPointF(9, 31));
    });
    ok &= save(QStringLiteral("editlinkup.png"), 32, 32, [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        // Both links get their dark stroke before either gets the light one, so the light strokes
        // run through where the links cross instead of being cut by a dark edge.
        for (auto [c, w] : {std::pair{QColor(60, 60, 70), 4.5}, std::pair{QColor(190, 195, 205), 2.5}}) {
            p.setPen(QPen(c, w));
            // Moving and turning add up on the painter. Without save and restore, the second link
            // would be placed in the already turned coordinates of the first.
            p.save();
            p.translate(11, 13);
            p.rotate(-45);
            // The corner radius of 4 is half the height of 8, which makes the ends full half
            // circles.
            p.drawRoundedRect(QRectF(-8, -4, 16, 8), 4, 4);
            p.restore();
            p.save();
            p.translate(19, 13);
            p.rotate(-45);
            p.drawRoundedRect(QRectF(-8, -4, 16, 8), 4, 4);
            p.restore();
        }
        p.drawImage(QPoint(16, 16), tango(QStringLiteral("apps/accessories-text-editor"), 16));
    });
    ok &= save(QStringLiteral("as400_32.png"), 32, 32, [](QPainter& p) {
        QLinearGradient g(8, 0, 24, 0);
        g.setColorAt(0, QColor(70, 70, 75));
        g.setColorAt(1, QColor(20, 20, 25));
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(7.5, 1.5, 17, 29), 1.5, 1.5);
        p.setBrush(QColor(40, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(9, 4, 14, 3));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        f.setPixelSize(7);
        p.setFont(f);
        p.setPen(QColor(240, 240, 240));
        p.drawText(QRectF(7, 9, 18, 8), Qt::AlignCenter, QStringLiteral("400"));
        p.setBrush(QColor(90, 220, 90));
        p.drawEllipse(QPointF(11, 26), 1.3, 1.3);
        p.setBrush(QColor(240, 180, 40));
        p.drawEllipse(QPointF(15, 26), 1.3, 1.3);
        p.setPen(QPen(QColor(110, 110, 115), 1));
        // Gives three slots, at y 18.5, 20.5 and 22.5, between the text box that ends at 17 and
        // the lamps at 26.
        for (int y = 18; y <= 22; y += 2) p.drawLine(QPointF(10, y + 0.5), QPointF(22, y + 0.5));
    });
    ok &= save(QStringLiteral("bug32.png"), 32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(30, 20, 10), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The feet lie 7 pixels apart but the joints only 5, so the legs spread: i = -1 runs from
        // (16, 13) to y 8, i = 0 from (16, 18) to y 15 and i = 1 from (16, 23) to y 22. They start
        // on the middle line and are drawn first, so the body hides their inner ends.
        for (int i = -1; i <= 1; ++i) {
            p.drawLine(QPointF(16, 18 + i * 5), QPointF(5, 15 + i * 7));
            p.drawLine(QPointF(16, 18 + i * 5), QPointF(27, 15 + i * 7));
        }
        p.drawLine(QPointF(14, 7), QPointF(10, 2));
        p.drawLine(QPointF(18, 7), QPointF(22, 2));
        QRadialGradient g(QPointF(13, 15), 12);
        g.setColorAt(0, QColor(200, 60, 40));
        g.setColorAt(1, QColor(110, 20, 10));
        p.setBrush(g);
        p.setPen(QPen(QColor(40, 10, 5), 1));
        p.drawEllipse(QRectF(9.5, 10.5, 13, 18));
        p.setBrush(QColor(30, 25, 20));
        p.drawEllipse(QRectF(12.5, 5.5, 7, 6));
        p.drawLine(QPointF(16, 12), QPointF(16, 28));
        p.setBrush(QColor(20, 15, 10));
        p.drawEllipse(QPointF(13.5, 17), 1.4, 1.4);
        p.drawEllipse(QPointF(18.5, 22), 1.4, 1.4);
    });
    ok &= save(QStringLiteral("euro32.png"), 32, 32,
               [](QPainter& p) { euroSign(p, QRectF(0, 0, 32, 32), QColor(20, 60, 160), 28); });
    ok &= save(QStringLiteral("euro.png"), 32, 32, [](QPainter& p) {
        QRadialGradient g(QPointF(12, 11), 18);
        g.setColorAt(0, QColor(255, 235, 130));
        g.setColorAt(1, QColor(200, 150, 20));
        p.setBrush(g);
        p.setPen(QPen(QColor(140, 100, 10), 1.5));
        p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
        euroSign(p, QRectF(0, 0, 32, 32), QColor(110, 70, 0), 21);
    });
    ok &= save(QStringLiteral("icon_green.png"), 16, 16, [](QPainter& p) {
        QRadialGradient g(QPointF(6, 6), 8);
        g.setColorAt(0, QColor(170, 255, 150));
        g.setColorAt(1, QColor(20, 140, 20));
        p.setBrush(g);
        p.setPen(QPen(QColor(0, 80, 0), 1));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    });
    ok &= save(QStringLiteral("organogram32.png"), 32, 32, [](QPainter& p) {
        p.setPen(QPen(QColor(50, 50, 60), 1.2));
        // The connecting lines are drawn before the boxes, whose fill and outline then cover the
        // line ends.
        p.drawLine(QPointF(16, 10), QPointF(16, 15));
        p.drawLine(QPointF(5, 15), QPointF(27, 15));
        for (qreal x : {5.0, 16.0, 27.0}) p.drawLine(QPointF(x, 15), QPointF(x, 20));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(QRectF(10.5, 2.5, 11, 8));
        p.setBrush(QColor(140, 190, 240));
        for (qreal x : {1.0, 12.0, 23.0}) p.drawRect(QRectF(x + 0.5, 20.5, 8, 7));
    });
    ok &= save(QStringLiteral("tankautomaat32.png"), 32, 32, fuelPump);
    ok &= save(QStringLiteral("tankeuro32.png"), 32, 32, [](QPainter& p) {
        fuelPump(p);
        p.setBrush(QColor(255, 215, 60));
        p.setPen(QPen(QColor(140, 100, 10), 1));
        p.drawEllipse(QRectF(17.5, 17.5, 14, 14));
        // This text box has the same centre as the coin, (24.5, 24.5), so the sign sits in the
        // middle of it.
        euroSign(p, QRectF(17, 17, 15, 15), QColor(110, 70, 0), 10);
    });
    ok &= save(QStringLiteral("galaxy2.png"), 32, 32, [](QPainter& p) {
        p.setBrush(QColor(10, 10, 40));
        p.setPen(Qt::NoPen);
        p.drawRect(0, 0, 32, 32);
        QRadialGradient core(QPointF(16, 16), 6);
        core.setColorAt(0, QColor(255, 250, 210));
        // The outer stop repeats the colour with alpha 0, so the core fades into the sky without
        // changing its tint.
        core.setColorAt(1, QColor(255, 250, 210, 0));
        p.setBrush(core);
        p.drawEllipse(QPointF(16, 16), 6, 6);
        for (int arm = 0; arm < 2; ++arm)
            for (int i = 0; i < 28; ++i) {
                // The angle grows to just under 2.6 pi, about one and a quarter turns, and the
                // radius grows with it from 2 to about 14.6, so the last dots still lie inside the
                // 32 pixels.
                const qreal t = i / 28.0 * 2.6 * M_PI;
                const qreal r = 2 + t * 1.6;
                // The second arm is the first one turned by half a circle.
                const qreal a = t + arm * M_PI;
                // The dots fade outward from alpha 230 to 230 - 27 * 6 = 68. With more dots or a
                // larger step the value must stay at 0 or above, since QColor rejects a negative
                // alpha.
                p.setBrush(QColor(200, 210, 255, 230 - i * 6));
                // The factor 0.8 flattens the spiral vertically, as if it were seen at a slant.
                p.drawEllipse(QPointF(16 + r * std::cos(a), 16 + r * std::sin(a) * 0.8), 0.9, 0.9);
            }
    });
    for (auto [file, plus] : {std::pair{"bmpzoomplus.png", true}, std::pair{"bmpzoommin.png", false}}) {
        // A lambda cannot capture a structured binding before C++20; a plain copy can be captured
        // under either standard.
        const bool withPlus = plus;
        ok &= save(QString::fromLatin1(file), 16, 16, [withPlus](QPainter& p) {
            magnifier(p, QPointF(6.5, 6.5), 5, 3);
            p.setPen(QPen(QColor(20, 20, 20), 1.5));
            p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
            if (withPlus) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
        });
    }
    // Eight frames of 32 x 32 side by side make up the width of 256. The frame count here and the
    // width passed to save() have to change together.
    ok &= save(QStringLiteral("anim_zoeken.png"), 256, 32, [](QPainter& p) {
        for (int i = 0; i < 8; ++i) {
            p.save();
            // Moves the origin to the frame's left edge, so every frame is drawn in the same
            // coordinates from 0 to 32; the restore below keeps the shifts from adding up.
            p.translate(i * 32, 0);
            p.drawImage(QRect(3, 3, 26, 26), tango(QStringLiteral("mimetypes/x-office-document"), 32));
            // One eighth of a turn per frame: the lens centre is (19, 13) for i = 0 and (14, 18)
            // for i = 2. A ninth frame would equal the first, so the animation repeats without a
            // jump. The orbit of 5 pixels keeps lens and handle within their own frame.
            const qreal a = i * M_PI / 4;
            magnifier(p, QPointF(14 + 5 * std::cos(a), 13 + 5 * std::sin(a)), 6.5, 3.5);
            p.restore();
        }
    });
    ok &= save(QStringLiteral("a0_appicon.png"), 32, 32, appIcon);
    // The ring alone is the picture, but the sign must still be a callable that does nothing: it
    // is called in every case, and calling an empty std::function throws.
    ok &= save(QStringLiteral("icorepere.png"), 32, 32, [](QPainter& p) { redStatusIcon(p, [](QPainter&) {}); });
    // The stroke runs from the lower left to the upper right, and its round ends reach the inner
    // edge of the ring.
    ok &= save(QStringLiteral("icoinexplo.png"), 32, 32,
               [](QPainter& p) { redStatusIcon(p, [](QPainter& q) { q.drawLine(QPointF(9, 23), QPointF(23, 9)); }); });
    ok &= save(QStringLiteral("icotermine.png"), 32, 32, [](QPainter& p) {
        redStatusIcon(p, [](QPainter& q) {
            // This cross is shorter than the slash of icoinexplo.png and leaves a gap to the ring.
            q.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
            q.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
        });
    });
    ok &= save(QStringLiteral("iconeve.png"), 32, 32, [](QPainter& p) {
        statusIcon(p, QColor(160, 205, 250), QColor(35, 100, 180), [](QPainter& q) {
            // Replaces the 3.5-pixel pen set by statusIcon, so the fine branches do not run
            // together.
            q.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            q.translate(16, 16);
            // The origin is now the disc's centre, so each arm is drawn pointing up and the
            // painter then turns by 60 degrees; six turns make the full circle. The turned
            // coordinates are not restored, which works because nothing is drawn after the sign.
            for (int arm = 0; arm < 6; ++arm) {
                q.drawLine(QPointF(0, 0), QPointF(0, -10));
                q.drawLine(QPointF(0, -6), QPointF(-3, -9));
                q.drawLine(QPointF(0, -6), QPointF(3, -9));
                q.rotate(60);
            }
        });
    });
    ok &= save(QStringLiteral("icoinconnu.png"), 32, 32, [](QPainter& p) {
        redStatusIcon(p, [](QPainter& q) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setBold(true);
            f.setPixelSize(22);
            q.setFont(f);
            // Text takes its colour from the current pen, so the question mark comes out in the
            // red that redStatusIcon has set.
            q.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("?"));
        });
    });
    // Exit code 1 as soon as one attempted write failed, so a calling script can notice it; the
    // FAILED lines on the console tell which.
    return ok ? 0 : 1;
}
