#pragma once
// A detail window as the save sees it, without widgets: the controls' values by name, and what the
// save did to the window (rejections, error boxes, derived numbers, the key, remembered texts).
#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "cavedetail/cavesave.h"

namespace cavesavetest {

class Form : public kv::cavesave::View {
public:
    std::map<QString, kv::cavesave::FormValue> values;
    std::vector<std::pair<QString, QString>> rejects;  // control, text
    std::vector<QString> errors;
    std::vector<std::pair<QString, double>> numbersSet;
    std::vector<double> keysSet;
    std::vector<QString> remembered;
    std::vector<QString> asked;  // the overwrite questions
    bool overwrite = false;  // their answer
    // Called for every remembered box with its shown text (a history table, in the tests).
    std::function<void(const QString& control, const QString& shown)> remember;
    // Called at every call of the save into the form (to look at the grid's server meanwhile).
    std::function<void()> during;

    kv::cavesave::FormValue value(const QString& control) const override {
        const auto it = values.find(control);
        return it == values.end() ? kv::cavesave::FormValue{} : it->second;
    }
    void setNumber(const QString& control, double v) override {
        touch();
        numbersSet.emplace_back(control, v);
        number(control, v);
    }
    void rejectAt(const QString& control, const QString& text) override {
        touch();
        rejects.emplace_back(control, text);
    }
    void showError(const QString& text) override {
        touch();
        errors.push_back(text);
    }
    void setKey(double key) override {
        touch();
        keysSet.push_back(key);
        number(QStringLiteral("SLECAINTKEY"), key);
    }
    bool confirmOverwrite(const QString& text) override {
        touch();
        asked.push_back(text);
        return overwrite;
    }
    void rememberHistory(const QString& control) override {
        touch();
        remembered.push_back(control);
        if (remember) remember(control, value(control).shown);
    }

    // ---- filling it in
    void text(const QString& c, const QString& t) { values[c] = {t, t}; }
    void number(const QString& c, double v) { values[c] = {v, QString::number(v)}; }
    void code(const QString& c, const QString& code, const QString& shown) { values[c] = {code, shown}; }
    void date(const QString& c, const QDate& d) {
        values[c] = {QVariant(d), d.isValid() ? d.toString(u"dd.MM.yyyy") : QString()};
    }
    void logical(const QString& c, bool on) { values[c] = {on, {}}; }
    void clearCalls() {
        rejects.clear();
        errors.clear();
        numbersSet.clear();
        keysSet.clear();
        remembered.clear();
        asked.clear();
    }

    // A cave that passes every check: number, name, today's creation date, country, place,
    // coordinates with their system and a status.
    static Form valid(const QString& name = QStringLiteral("Gouffre")) {
        Form f;
        f.text(QStringLiteral("SLECANUMBER"), QStringLiteral("A1"));
        f.text(QStringLiteral("SLECANAME"), name);
        f.date(QStringLiteral("SLECAENTDATE"), QDate(2020, 5, 17));
        f.date(QStringLiteral("SLECAMODDATE"), QDate(2021, 1, 2));
        f.code(QStringLiteral("CBCACYCODE"), QStringLiteral("FR"), QStringLiteral("FR - France"));
        f.code(QStringLiteral("CBCALOCAL"), QStringLiteral("Arbas"), QStringLiteral("Arbas"));
        f.number(QStringLiteral("SLECAXCOORD"), 512.25);
        f.number(QStringLiteral("SLECAYCOORD"), 4760.5);
        f.code(QStringLiteral("CBCACORSYS"), QStringLiteral("LAMB3"), QStringLiteral("Lambert III"));
        f.code(QStringLiteral("CBCASTATUS"), QStringLiteral("X"), QStringLiteral("Finished"));
        f.number(QStringLiteral("SLECADEPTH"), 120.5);
        f.number(QStringLiteral("SLECADEV"), 3400.0);
        f.number(QStringLiteral("SLECADEPTH2"), 80.0);
        f.number(QStringLiteral("SLECADEV2"), 1200.0);
        return f;
    }

private:
    void touch() {
        if (during) during();
    }
};

}  // namespace cavesavetest
