#pragma once
// The imaging kit's progress hook: while a file is read for a picture, the control handed here is
// moved from 0 to 100 through its setValue(int) (a progress bar), in whole percentages of the file
// read, and to 100 once the picture is in. The hook holds the control weakly, so one destroyed
// meanwhile is never touched, and it drives it only from the control's own thread.
#include <QObject>
#include <QPointer>

namespace image {

// nullptr clears the hook.
void FabDIBSetProgressControl(QObject* control);
QObject* progressControl();

// Sets the hook for one load and clears it again on every path.
class ProgressControlScope {
public:
    explicit ProgressControlScope(QObject* control) { FabDIBSetProgressControl(control); }
    ~ProgressControlScope() { FabDIBSetProgressControl(nullptr); }
    ProgressControlScope(const ProgressControlScope&) = delete;
    ProgressControlScope& operator=(const ProgressControlScope&) = delete;
};

// The piece of the file read at a time while the hook is set.
inline constexpr qint64 kProgressChunk = 64 * 1024;

}  // namespace image
