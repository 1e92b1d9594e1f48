#pragma once
// The exiv2 command-line tool (Debian package exiv2) as the independent reader of EXIF data: it
// tags the fixtures (exiv2 -M) and lists what it reads (-Pk, -Pn, -Pl, -Pt, one line per tag, in
// its order). A camera-like JPEG: QImage writes it, the tool sets twelve tags of the first image
// directory (the software a blank text), tags of the EXIF directory with a user comment and a
// blank one between others, and a maker note under the make Canon (Exiv2 writes a note only under a
// make it knows; the model names no real camera).
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>
#include <vector>

namespace kvtest {

// The tool's standard output; nullopt (and the reason in error) when it cannot run or fails.
inline std::optional<QByteArray> runExiv2(const QStringList& args, QString* error = nullptr) {
    QProcess p;
    p.start(QStringLiteral("exiv2"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("exiv2 %1: %2 %3 (the exiv2 tool is needed: Debian package exiv2)")
                         .arg(args.join(u' '), p.errorString(), QString::fromLocal8Bit(p.readAllStandardError()));
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// Sets tags, each command as exiv2 -M takes it ("set Exif.Image.Model Ascii CaveCam"); empty when
// done, else the reason.
inline QString exiv2Modify(const QString& file, const QStringList& commands) {
    QStringList args;
    for (const QString& c : commands) args << QStringLiteral("-M") + c;
    args << file;
    QString error;
    return runExiv2(args, &error) ? QString() : error;
}

// One tag as the tool prints it.
struct ToolTag {
    QString key, name, label, value;
    bool operator==(const ToolTag&) const = default;
};
// For test failures.
inline void PrintTo(const ToolTag& t, std::ostream* os) {
    *os << '{' << t.key.toStdString() << " | " << t.name.toStdString() << " | " << t.label.toStdString() << " | "
        << t.value.toStdString() << '}';
}

// The EXIF tags the tool reads in the file, in its order; nullopt when it fails (error says why).
inline std::optional<std::vector<ToolTag>> exiv2Tags(const QString& file, QString* error = nullptr) {
    std::vector<QStringList> columns;
    for (const char* flag : {"-PEk", "-PEn", "-PEl", "-PEt"}) {
        const auto out = runExiv2({QString::fromLatin1(flag), file}, error);
        if (!out) return std::nullopt;
        QStringList lines = QString::fromUtf8(*out).split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        columns.push_back(lines);
    }
    std::vector<ToolTag> tags;
    // Key, name and label are padded to their columns; the value is printed as it is.
    const auto unpadded = [](QString s) {
        while (!s.isEmpty() && s.back() == u' ') s.chop(1);
        return s;
    };
    for (qsizetype i = 0; i < columns[0].size(); ++i) {
        if (columns[1].size() <= i || columns[2].size() <= i || columns[3].size() <= i) {
            if (error) *error = QStringLiteral("exiv2 printed columns of different lengths for %1").arg(file);
            return std::nullopt;
        }
        tags.push_back({unpadded(columns[0][i]), unpadded(columns[1][i]), unpadded(columns[2][i]), columns[3][i]});
    }
    return tags;
}

// The tags of one group ("Exif.Image."), in the tool's order.
inline std::vector<ToolTag> toolGroup(const std::vector<ToolTag>& tags, const QString& prefix) {
    std::vector<ToolTag> group;
    for (const ToolTag& t : tags)
        if (t.key.startsWith(prefix)) group.push_back(t);
    return group;
}

// The tag commands of the camera-like JPEG.
inline QStringList cameraTagCommands() {
    return {
        // Twelve tags of the first image directory (the EXIF pointer makes a thirteenth).
        QStringLiteral("set Exif.Image.ImageDescription Ascii Big hall"),
        QStringLiteral("set Exif.Image.Make Ascii Canon"),
        QStringLiteral("set Exif.Image.Model Ascii KV Cave Model 7"),
        QStringLiteral("set Exif.Image.Orientation Short 1"),
        QStringLiteral("set Exif.Image.XResolution Rational 180/1"),
        QStringLiteral("set Exif.Image.YResolution Rational 180/1"),
        QStringLiteral("set Exif.Image.ResolutionUnit Short 2"),
        QStringLiteral("set Exif.Image.Software Ascii \"   \""),
        QStringLiteral("set Exif.Image.DateTime Ascii 2004:07:18 10:22:31"),
        QStringLiteral("set Exif.Image.Artist Ascii Ann Smith"),
        QStringLiteral("set Exif.Image.YCbCrPositioning Short 2"),
        QStringLiteral("set Exif.Image.Copyright Ascii Speleo club"),
        // The EXIF directory.
        QStringLiteral("set Exif.Photo.ExposureTime Rational 1/60"),
        QStringLiteral("set Exif.Photo.FNumber Rational 28/10"),
        QStringLiteral("set Exif.Photo.ExposureProgram Short 2"),
        QStringLiteral("set Exif.Photo.ISOSpeedRatings Short 400"),
        QStringLiteral("set Exif.Photo.DateTimeOriginal Ascii 2004:07:18 10:22:31"),
        QStringLiteral("set Exif.Photo.DateTimeDigitized Ascii 2004:07:18 10:22:31"),
        QStringLiteral("set Exif.Photo.ExposureBiasValue SRational -1/3"),
        QStringLiteral("set Exif.Photo.MeteringMode Short 5"),
        QStringLiteral("set Exif.Photo.Flash Short 9"),
        QStringLiteral("set Exif.Photo.FocalLength Rational 50/1"),
        QStringLiteral("set Exif.Photo.UserComment charset=Ascii Wet day"),
        QStringLiteral("set Exif.Photo.ColorSpace Short 1"),
        QStringLiteral("set Exif.Photo.ImageUniqueID Ascii \"  \""),
        QStringLiteral("set Exif.Photo.BodySerialNumber Ascii 0042"),
        QStringLiteral("set Exif.Photo.LensModel Ascii KV 50mm"),
        // The maker's note.
        QStringLiteral("set Exif.Canon.ImageType Ascii KV cave test"),
        QStringLiteral("set Exif.Canon.FirmwareVersion Ascii Firmware 1.0"),
        QStringLiteral("set Exif.Canon.OwnerName Ascii Ann Smith"),
        QStringLiteral("set Exif.Canon.ModelID Long 2147484000"),
        QStringLiteral("set Exif.CanonCs.Macro Short 2"),
        QStringLiteral("set Exif.CanonCs.Quality Short 3"),
        QStringLiteral("set Exif.CanonCs.FlashMode Short 0"),
    };
}

// Writes the camera-like JPEG of that size; empty when done, else the reason.
inline QString writeCameraJpeg(const QString& path, QSize size = {64, 48}) {
    QImage picture(size, QImage::Format_RGB32);
    // A gradient, so the JPEG is as large as a camera's of that size would be.
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256);
    }
    if (!picture.save(path, "JPG", 92)) return QStringLiteral("QImage could not write %1").arg(path);
    return exiv2Modify(path, cameraTagCommands());
}

}  // namespace kvtest
