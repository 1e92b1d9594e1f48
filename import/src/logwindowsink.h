#pragma once
// A run's lines into its log window, and the stop the window asks for.
#include "import/importrun.h"
#include "ui/logwindow.h"

namespace kv::import {

class LogWindowSink : public LogSink {
public:
    explicit LogWindowSink(LOGWINDOW& w) : window_(w) {}
    void addLine(const QString& text, bool error) override { window_.ADDLOGLINE(text, error); }
    // The window's events are pumped once for them, not once a line.
    void addLines(const QStringList& lines) override { window_.addLogLines(lines); }
    bool closeAsked() override { return window_.LCLOSEASKED; }

private:
    LOGWINDOW& window_;
};

}  // namespace kv::import
