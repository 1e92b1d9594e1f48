#pragma once
// The program's application object: MYAPP with the start-up sequence, which needs the main window
// and the table upkeep, and the choice lists read from the code tables.
#include <functional>

#include "common/appobject.h"

class HOOFDSHELLWIN;

class KORVELLAAPP : public MYAPP {
public:
    KORVELLAAPP();
    ~KORVELLAAPP() override;

    // The whole start-up, then the message loop; 0 after a run that ended through the main window,
    // 1 when start-up ended the program.
    int START() override;

    void FILLARRAYSCACYCODE() override;
    void FILLARRAYSCATYPEENTR() override;
    void FILLARRAYSCACORSYS() override;
    void FILLARRAYSCAPERSPECT() override;
    void CHECKMOVEDATAFILES() override;

    HOOFDSHELLWIN* shell() const;

    // Seams for tests: the message loop (default: the application's exec) and the name of the
    // single-instance mutex.
    std::function<int()> messageLoop;
    QString mutexName = QStringLiteral("Korvella.EXE");

protected:
    void CHOOSELANGUAGE() override;

private:
    // Step 1: the table layer's process-wide settings.
    static void setUpTableLayer();
    bool runUpgrades(bool firstRun);
};
