#pragma once
// Tab control whose tabs can be disabled and enabled again, by page symbol or by tab number
// (counted from 0). A disabled tab keeps its place, is drawn with grey text, a click on it does
// nothing, and Home, End, Left and Right pass over it (those four keys are always taken, also where
// the selection cannot move; there is no wrap-around). Selections made by the program (SELECTTAB),
// and other keys, are not filtered.
//
// Arguments that name "a tab" are late-bound as in the class library: a text is a page symbol
// (matched in any case); a number above -1 is a tab index and stands for that tab's symbol; -1 or
// less is the empty symbol; anything else makes the operation return nothing (nullopt or at once).
#include <QPoint>
#include <QStringList>
#include <QTabWidget>
#include <QVariant>
#include <optional>
#include <utility>

namespace ui {
class KelTabBar;
}

class KELTABCONTROL : public QTabWidget {
    Q_OBJECT
public:
    enum Direction { First = 1, Next = 2, Previous = 3, Last = 4 };

    explicit KELTABCONTROL(QWidget* owner, const QString& id = {}, QPoint position = {}, QSize size = {});

    // Appends the page as the last tab; the page shows the style's tab-page background. `image` is
    // the number of the tab's picture in the control's image list (0: none; this control has none).
    void APPENDTAB(const QString& symbol, const QString& caption, QWidget* page, int image = 0);

    void DISABLE(const QVariant& tab);
    void DISABTAB(const QVariant& tab) { DISABLE(tab); }
    void ENABLE(const QVariant& tab);
    void ENABTAB(const QVariant& tab) { ENABLE(tab); }
    // Every tab but the given one, in tab order. Given the empty symbol, the selected tab is excepted.
    void DISABLEALLEX(const QVariant& tab);
    void ENABLEALLEX(const QVariant& tab);
    std::optional<bool> ISENABLED(const QVariant& tab) const;

    // The symbol of the tab to go to in that direction (none: First); "" for a direction that is no
    // number. The selected tab's symbol when no enabled tab lies that way.
    QString SEARCHTAB(const QVariant& direction = {}) const;
    // The symbol of the tab under the point (control coordinates); "" for none or no point.
    QString GETSYMITEMFROMPOS(const QVariant& point) const;

    // The tab's text, at most 127 characters; "" for an unknown tab. A number is taken as the index.
    QString GETTABTEXT(const QVariant& tab) const;
    // Sets it when the tab exists and the text is not empty.
    bool CHANGETABTEXT(const QVariant& tab, const QString& text);

    // Removes the tab (its page stays the caller's); a deleted tab leaves the disabled list.
    std::optional<bool> DELETETAB(const QVariant& tab);
    bool DELETEALLTABS();
    // Room round each tab's text, in pixels; tab texts are written again and the selection kept.
    void PADTABS(const QVariant& horizontal, const QVariant& vertical);

    QWidget* GETPAGESYM(const QString& symbol) const;
    QWidget* GETPAGENUM(int number) const;  // counted from 1
    QList<std::pair<QString, QWidget*>> PAGES() const;
    QString CURRENTTAB() const { return currentTab_; }
    void setCURRENTTAB(const QString& symbol) { currentTab_ = symbol; }
    void CURRENTPAGE(QWidget* page) { setCurrentWidget(page); }

    // The plain tab control's own operations.
    QString SELECTEDTAB() const { return symbolAt(currentIndex()); }
    bool SELECTTAB(const QString& symbol);
    int TABCOUNT() const { return count(); }
    int indexOfSymbol(const QString& symbol) const;
    QString symbolAt(int index) const;

    const QStringList& disabledList() const { return disabled_; }
    ui::KelTabBar* kelTabBar() const { return bar_; }

    // The navigation keys and their directions, as the control takes them.
    static std::optional<Direction> directionOfKey(int key);
    // The tab bar's hooks: true when the event is taken.
    bool takeKey(int key, Qt::KeyboardModifiers modifiers);
    bool takeMousePress(QPoint barPosition, Qt::MouseButton button) const;

protected:
    bool event(QEvent* event) override;

private:
    bool keepsItsLayout() const;
    std::optional<QString> tabSymbol(const QVariant& tab) const;
    bool isSymbolEnabled(const QString& symbol) const;
    void repaintTab(const QString& symbol);
    void allExcept(const QVariant& tab, bool enable);

    ui::KelTabBar* bar_;
    QStringList disabled_;
    QString currentTab_;
};
