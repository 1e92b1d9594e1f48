#pragma once
// The navigation bar, as the outlook-bar kit gave it: named groups behind header buttons, one group
// open at a time, its items as large icons with their captions below. A click on an item (Return or
// Space on it) calls the owner's command named like the item, without arguments and only when the
// owner has one (ui/commands.h); a disabled item is grey and calls nothing.
//
// Keyboard: the bar is one stop of the Tab chain, at its own place there, giving the focus to the
// header or item that had it last; the arrow keys move between the headers and the open group's
// items, Home and End to the first and the last; Return or Space opens a header or clicks an item.
// Headers and items are widgets named after their names, with their captions as accessible names.
// They are no QPushButton or QToolButton, so that a window's bindCommands leaves them alone.
#include <QAbstractButton>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

class ICON;
class OUTLOOKBARDLG;
class OUTLOOKBARHEADER;
class QScrollArea;
class QVBoxLayout;

// Pictures of one size for the headers or the items, numbered from 1 in the order added.
class OUTLOOKBARIMAGELIST {
public:
    OUTLOOKBARIMAGELIST() = default;
    // `size` pixels square, room for `capacity` pictures.
    OUTLOOKBARIMAGELIST(int size, int capacity);

    // Adds the icon's picture scaled to the list's size; the new number, or 0 when the list is
    // full. An icon without a picture still takes its number and shows nothing.
    int ADD(const ICON& icon);

    int size() const { return size_; }
    int capacity() const { return capacity_; }
    int count() const { return int(images_.size()); }
    // The picture of that number; a null one outside 1..count.
    QPixmap image(int number) const;

private:
    int size_ = 0;
    int capacity_ = 0;
    QVector<QPixmap> images_;
};

// What headers and items share: a button of the bar that the arrow keys leave and reach.
class OUTLOOKBARBUTTON : public QAbstractButton {
    Q_OBJECT
public:
    OUTLOOKBARBUTTON(const QString& name, const QString& caption, int image);

    const QString& NAME() const { return name_; }
    QString CAPTION() const { return text(); }
    int IMAGE() const { return image_; }
    // The bar it was added to (through its header, for an item).
    virtual OUTLOOKBARDLG* bar() const = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Tab leaves the bar from the bar's own place in the window's Tab chain.
    bool focusNextPrevChild(bool next) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString name_;
    int image_;
};

// An item: a large picture with its caption below.
class OUTLOOKBARITEM : public OUTLOOKBARBUTTON {
    Q_OBJECT
public:
    // `largeImage` counts from 1 in the bar's large image list.
    OUTLOOKBARITEM(const QString& name, const QString& caption, int largeImage);

    OUTLOOKBARDLG* bar() const override;
    // The header it was added to, or nullptr.
    OUTLOOKBARHEADER* header() const { return header_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class OUTLOOKBARHEADER;
    OUTLOOKBARHEADER* header_ = nullptr;
};

// A group header: a button across the bar with a small picture; its items below it while open.
class OUTLOOKBARHEADER : public OUTLOOKBARBUTTON {
    Q_OBJECT
public:
    // `smallImage` counts from 1 in the bar's small image list.
    OUTLOOKBARHEADER(const QString& name, const QString& caption, int smallImage);
    ~OUTLOOKBARHEADER() override;

    // Takes the item over and shows it below the items added before.
    void ADDITEM(OUTLOOKBARITEM* item);
    const QList<OUTLOOKBARITEM*>& items() const { return items_; }
    // The item of that name (in any case), or nullptr.
    OUTLOOKBARITEM* item(const QString& name) const;
    bool isOpen() const;

    OUTLOOKBARDLG* bar() const override { return bar_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class OUTLOOKBARDLG;
    QList<OUTLOOKBARITEM*> items_;
    QPointer<QScrollArea> page_;  // the items' pane; the bar's child once the header is added
    QVBoxLayout* pageLayout_ = nullptr;
    OUTLOOKBARDLG* bar_ = nullptr;
};

class OUTLOOKBARDLG : public QWidget {
    Q_OBJECT
public:
    // `owner` is the window whose commands the items call.
    explicit OUTLOOKBARDLG(QObject* owner, QWidget* parent = nullptr);

    QObject* owner() const { return owner_; }

    void SETLARGEIMAGELIST(const OUTLOOKBARIMAGELIST& images);
    void SETSMALLIMAGELIST(const OUTLOOKBARIMAGELIST& images);
    const OUTLOOKBARIMAGELIST& largeImages() const { return large_; }
    const OUTLOOKBARIMAGELIST& smallImages() const { return small_; }

    // Takes the header (and its items) over and shows it below the headers added before. The first
    // header added is the open one until another is opened.
    void ADDHEADER(OUTLOOKBARHEADER* header);
    // Opens the group of that name (in any case); false, with nothing changed, when there is none.
    bool SETOPENHEADER(const QString& name);
    // Greys out or brings back the item of that group; false when the bar has no such item.
    bool DISABLEITEM(const QString& itemName, const QString& headerName);
    bool ENABLEITEM(const QString& itemName, const QString& headerName);

    const QList<OUTLOOKBARHEADER*>& headers() const { return headers_; }
    OUTLOOKBARHEADER* header(const QString& name) const;
    OUTLOOKBARITEM* item(const QString& itemName, const QString& headerName) const;
    OUTLOOKBARHEADER* openHeader() const { return open_; }

    // What a click on an item does: the owner's command of the item's name when it has one.
    // False when nothing was called (disabled item, no owner, no such command).
    bool clickItem(OUTLOOKBARITEM* item);

    // The button the arrow keys reach from `from` for that key (nullptr: the key is not the bar's,
    // or there is nothing further that way). Disabled items are passed over.
    OUTLOOKBARBUTTON* neighbour(OUTLOOKBARBUTTON* from, int key) const;
    // The header or item that Tab into the bar gives the focus to (the last one that had it).
    OUTLOOKBARBUTTON* current() const { return current_; }

protected:
    // The bar is the one Tab stop; its headers and items take the focus by click or by the arrows.
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class OUTLOOKBARBUTTON;
    friend class OUTLOOKBARHEADER;
    void openGroup(OUTLOOKBARHEADER* header);
    void makeCurrent(OUTLOOKBARBUTTON* button);
    // Moves the focus to the widget before or after the bar in the Tab chain.
    bool leave(bool next);
    QList<OUTLOOKBARBUTTON*> reachable() const;

    QPointer<QObject> owner_;
    OUTLOOKBARIMAGELIST large_;
    OUTLOOKBARIMAGELIST small_;
    QList<OUTLOOKBARHEADER*> headers_;
    OUTLOOKBARHEADER* open_ = nullptr;
    QPointer<OUTLOOKBARBUTTON> current_;
    QVBoxLayout* layout_;
    bool leaving_ = false;
};
