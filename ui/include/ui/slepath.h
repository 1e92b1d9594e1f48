#pragma once
// A single-line edit for a file or folder path: without the keyboard focus it shows the path
// shortened to its width, an ellipsis standing for the middle and the file name kept; with the
// focus it shows and edits the whole text. At most 259 characters are shown shortened.
#include <QLineEdit>

class QFontMetrics;

class SLEPATH : public QLineEdit {
    Q_OBJECT
public:
    explicit SLEPATH(QWidget* owner = nullptr);

    // What the control shows while it has no focus, for a width in pixels.
    QString shortenedText(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

namespace ui {

// The shell's path compaction: the path when it fits; otherwise as much of its start as fits,
// "..." and the last part (separator and file name); when even "..." and the file name do not
// fit, the file name cut with "..." at its end.
QString compactPath(const QString& path, const QFontMetrics& metrics, int width);

constexpr int kPathShownLength = 259;

}  // namespace ui
