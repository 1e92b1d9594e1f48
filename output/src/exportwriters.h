#pragma once
// The lines of the text writers, one cave at a time, and the WGS 84 conversion of one cave that the
// PCX5, GPX and KML writers share.
#include <QByteArray>
#include <QString>

#include <memory>

class DBSERVER;

namespace kv::output::detail {

// A field of the current record.
QString text(const DBSERVER& server, const char* field);
double number(const DBSERVER& server, const char* field);
// A number with the field's decimals and the writer's own separator (never the process-wide one).
QString fixed(const DBSERVER& server, const char* field, QChar separator = u'.');
QString fixed(double value, int decimals, QChar separator = u'.');

// The WGS 84 position of the current cave, on the run's coordinate-system table.
struct Position {
    int result = 0;  // 0 converted; 3, 4, 90 failed; -1 no position
    QString latitude, longitude;  // signed decimal degrees as the converter gives them
};
class Wgs84 {
public:
    explicit Wgs84(DBSERVER& corsys) : corsys_(corsys) {}
    Position convert(const DBSERVER& caves);

private:
    DBSERVER& corsys_;
};
// Text 4249, 4250 or 4251 for a failed result.
QString failureText(int result);

// What a writer makes of one cave.
struct CaveOutput {
    QByteArray bytes;  // for the file (nothing for a cave passed over)
    QString log;
    bool error = false;
    bool written = false;  // counts as exported; otherwise as passed over
};

class TextWriter {
public:
    virtual ~TextWriter() = default;
    virtual QByteArray head() { return {}; }
    virtual CaveOutput cave(const DBSERVER& caves) = 0;
    virtual QByteArray tail() { return {}; }
};

std::unique_ptr<TextWriter> kartoWriter();
std::unique_ptr<TextWriter> csvWriter(const DBSERVER& caves, bool decimalComma);
std::unique_ptr<TextWriter> pcx5Writer(Wgs84& wgs84, bool symbols);
std::unique_ptr<TextWriter> gpxWriter(Wgs84& wgs84, const QString& language);
std::unique_ptr<TextWriter> kmlWriter(Wgs84& wgs84, DBSERVER* images, const QString& programFolder);

}  // namespace kv::output::detail
