#pragma once
// A push button that paints itself through the current QStyle: an icon (another one while disabled)
// or a bitmap at its left, sized to the button's height less 4, the caption beside it (wrapped and
// centred when it does not fit on one line), an optional coloured face, the pressed look (mouse or
// Space), the hot look under the mouse, the default-button look while focused, an embossed caption
// while disabled, and the focus rectangle round the caption (none without one).
// The control name is the object name; a click calls the owner window's command of that name.
#include <QBrush>
#include <QPixmap>
#include <QPushButton>
#include <optional>

class BITMAP;
class ICON;

class ICONPUSHBUTTON : public QPushButton {
    Q_OBJECT
public:
    // `id` is the control name. An empty size leaves the geometry to the owner's layout.
    ICONPUSHBUTTON(QWidget* owner, const QString& id, QPoint origin = {}, QSize size = {}, const QString& caption = {});

    // The icons of the two states; they stay the caller's. Shown from the next ENABLE or DISABLE.
    void ICONENABLED(ICON* icon) { iconEnabled_ = icon; }
    void ICONDISABLED(ICON* icon) { iconDisabled_ = icon; }
    ICON* iconEnabled() const { return iconEnabled_; }
    ICON* iconDisabled() const { return iconDisabled_; }

    // Enable or disable, showing that state's icon (a missing disabled icon keeps the shown one).
    void ENABLE();
    void DISABLE();

    // The picture drawn; a null one draws none. Each returns whether a picture is drawn now.
    bool USEICON(const QPixmap& icon);
    bool USEBITMAP(BITMAP* bitmap, const QPixmap& handle);
    // The coloured face; nullopt for the plain face. Returns whether the face is coloured.
    bool USECOLOR(std::optional<QBrush> brush);

    // What is shown, for the owner and for checks.
    bool hasImage() const { return hasImage_; }
    bool isIconImage() const { return imageIsIcon_; }
    const QPixmap& shownImage() const { return image_; }
    std::optional<QBrush> faceBrush() const { return brush_; }
    bool isHot() const { return hot_; }
    bool hasFocusLook() const { return focus_; }
    bool isDisabledLook() const { return disabled_; }
    // The name of the class of the button ("OKPUSHBUTTON"), set by the subclasses.
    const QString& buttonClass() const { return buttonClass_; }

    // Width in pixels of the text on one line in the font.
    static int displayTextWidth(const QString& text, const QFont& font);
    // The caption as drawn: the text without leading and trailing blanks.
    QString caption() const;
    // Where the caption is drawn, and whether it wraps, for a button of this size.
    QRect captionRect(bool* wraps = nullptr) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setButtonClass(const char* name) { buttonClass_ = QString::fromLatin1(name); }
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showStateIcon();
    int iconSize() const { return height() - 4; }

    ICON* iconEnabled_ = nullptr;
    ICON* iconDisabled_ = nullptr;
    BITMAP* bitmap_ = nullptr;
    QPixmap image_;
    std::optional<QBrush> brush_;
    QString buttonClass_ = QStringLiteral("ICONPUSHBUTTON");
    bool hasImage_ = false;
    bool imageIsIcon_ = true;
    bool hot_ = false;
    bool focus_ = false;
    bool disabled_ = false;
};
