/*
 * Keeps tabs that are addressed by a symbol or by an index from 0, and a list of disabled symbols
 * that Qt knows nothing of. The symbol of each tab lives in the bar's tab data, so it moves and
 * goes with the tab. Callers' arguments pass through tabSymbol or the same type tests, and
 * SEARCHTAB picks the next enabled tab both for the keys and when the selected tab is disabled.
 * The bar calls back into takeKey and takeMousePress, which keep the user off disabled tabs.
 */
#include "ui/keltabcontrol.h"

#include <QEvent>
#include <QMetaType>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

#include "keltabbar.h"

namespace {

constexpr int kMaxTabText = 127;

bool isText(const QVariant& v) {
    const int t = v.metaType().id();
    return t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar;
}

// An enum or a bool is not a number here, which is why a Direction is cast to int before it goes
// to SEARCHTAB.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Double:
        case QMetaType::Float: return true;
        default: return false;
    }
}

// Symbols are stored and compared in this form, so " main " and "MAIN" name the same tab.
QString normalSymbol(const QString& s) { return s.trimmed().toUpper(); }

}  // namespace

KELTABCONTROL::KELTABCONTROL(QWidget* owner, const QString& id, QPoint position, QSize size)
    : QTabWidget(owner), bar_(new ui::KelTabBar(this, this)) {
    setObjectName(id);
    // Qt wants its tab bar replaced before the first tab is added.
    setTabBar(bar_);
    // With an empty or invalid size the position is ignored as well, and the geometry is left to
    // whoever lays out the owner.
    if (size.isValid() && !size.isEmpty()) setGeometry(QRect(position, size));
}

bool KELTABCONTROL::event(QEvent* event) {
    // Each page a tab change shows asks for a new layout. Where the tab bar and the page stack keep
    // their places only the size hint goes on: QTabWidget would paint its whole panel again.
    if (event->type() == QEvent::LayoutRequest && isVisible() && keepsItsLayout()) {
        updateGeometry();
        return true;
    }
    return QTabWidget::event(event);
}

// Compares where the style would put the tab bar, the page stack and the corner widgets now with
// where they are. One difference, or a stack that is not found by its Qt object name, gives false,
// and event() then leaves the request to QTabWidget.
bool KELTABCONTROL::keepsItsLayout() const {
    const auto* stack =
        findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly);
    if (!stack) return false;
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    const QStyle* s = style();
    if (s->subElementRect(QStyle::SE_TabWidgetTabBar, &option, this) != tabBar()->geometry() ||
        s->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this) != stack->geometry())
        return false;
    const std::pair<Qt::Corner, QStyle::SubElement> corners[] = {{Qt::TopLeftCorner, QStyle::SE_TabWidgetLeftCorner},
                                                                 {Qt::TopRightCorner, QStyle::SE_TabWidgetRightCorner}};
    for (const auto& [corner, element] : corners) {
        const QWidget* w = cornerWidget(corner);
        if (w && s->subElementRect(element, &option, this) != w->geometry()) return false;
    }
    return true;
}

std::optional<KELTABCONTROL::Direction> KELTABCONTROL::directionOfKey(int key) {
    // The navigation-key table: Home first, End last, Right next, Left previous.
    switch (key) {
        case Qt::Key_Home: return First;
        case Qt::Key_End: return Last;
        case Qt::Key_Right: return Next;
        case Qt::Key_Left: return Previous;
        default: return std::nullopt;
    }
}

// Three outcomes that callers tell apart: a symbol, the empty string for an index that names no
// tab, and nullopt for a value that is neither text nor number. Text is not checked against the
// tabs, so an unknown symbol comes back as it is, in normal form.
std::optional<QString> KELTABCONTROL::tabSymbol(const QVariant& tab) const {
    if (isText(tab)) return normalSymbol(tab.toString());
    if (isNumber(tab)) {
        const qlonglong n = tab.toLongLong();
        // Clamped before the cast: an index above INT_MAX would otherwise wrap and could hit a
        // real tab.
        return n > -1 ? symbolAt(int(std::min<qlonglong>(n, INT_MAX))) : QString();
    }
    return std::nullopt;
}

int KELTABCONTROL::indexOfSymbol(const QString& symbol) const {
    const QString s = normalSymbol(symbol);
    if (s.isEmpty()) return -1;
    for (int i = 0; i < count(); ++i)
        if (bar_->tabData(i).toString() == s) return i;
    return -1;
}

QString KELTABCONTROL::symbolAt(int index) const {
    if (index < 0 || index >= count()) return {};
    return bar_->tabData(index).toString();
}

// Expects the normal form. A symbol without a tab, and the empty one, count as enabled because
// only listed symbols are disabled.
bool KELTABCONTROL::isSymbolEnabled(const QString& symbol) const { return !disabled_.contains(symbol); }

void KELTABCONTROL::APPENDTAB(const QString& symbol, const QString& caption, QWidget* page, int /*image*/) {
    if (!page) return;
    // The stack behind the tabs paints the style's tab-page panel; the page lets it show through.
    page->setAutoFillBackground(false);
    const int i = addTab(page, caption);
    bar_->setTabData(i, normalSymbol(symbol));
}

bool KELTABCONTROL::SELECTTAB(const QString& symbol) {
    const int i = indexOfSymbol(symbol);
    if (i < 0) return false;
    setCurrentIndex(i);
    return true;
}

void KELTABCONTROL::repaintTab(const QString& symbol) {
    const int i = indexOfSymbol(symbol);
    if (i >= 0) bar_->update(bar_->tabRect(i));
}

void KELTABCONTROL::DISABLE(const QVariant& tab) {
    const auto s = tabSymbol(tab);
    // The empty symbol names no tab; kept out of the list, it would swallow clicks beside the tabs.
    if (!s || s->isEmpty() || disabled_.contains(*s)) return;
    // Listed before the search, so that SEARCHTAB passes over this tab. If no other tab is
    // enabled, the search returns the selected one and it stays selected although disabled.
    disabled_.append(*s);
    if (*s == SELECTEDTAB()) SELECTTAB(SEARCHTAB(int(First)));
    else repaintTab(*s);
}

void KELTABCONTROL::ENABLE(const QVariant& tab) {
    const auto s = tabSymbol(tab);
    if (!s) return;
    disabled_.removeAll(*s);
    repaintTab(*s);
}

// The empty symbol stands for the selected tab, read once before the loop because DISABLE can move
// the selection. With A, B, C, A selected and C excepted, disabling A selects B, then disabling B
// selects C. The excepted tab keeps the state it had.
void KELTABCONTROL::allExcept(const QVariant& tab, bool enable) {
    auto s = tabSymbol(tab);
    if (!s) return;
    if (s->isEmpty()) s = SELECTEDTAB();
    const QString except = *s;
    for (int i = 0; i < count(); ++i) {
        const QString sym = symbolAt(i);
        if (sym == except) continue;
        if (enable) ENABLE(sym);
        else DISABLE(sym);
    }
}

void KELTABCONTROL::DISABLEALLEX(const QVariant& tab) { allExcept(tab, false); }
void KELTABCONTROL::ENABLEALLEX(const QVariant& tab) { allExcept(tab, true); }

std::optional<bool> KELTABCONTROL::ISENABLED(const QVariant& tab) const {
    const auto s = tabSymbol(tab);
    if (!s) return std::nullopt;
    return isSymbolEnabled(*s);
}

// Finds the enabled tab in a direction without selecting it. With no argument it looks for the
// first; a value that is no number gives an empty string, and an unknown direction gives the
// selected tab.
QString KELTABCONTROL::SEARCHTAB(const QVariant& direction) const {
    int d = First;
    if (direction.isValid()) {
        if (!isNumber(direction)) return {};
        d = direction.toInt();
    }
    const int n = count();
    const QString selected = SELECTEDTAB();
    const int p = currentIndex() + 1;  // position from 1; 0 when none is selected
    int from = 0;
    int to = 0;
    switch (d) {
        case First:
            if (isSymbolEnabled(symbolAt(0))) return symbolAt(0);
            from = 1;
            to = n;
            break;
        case Last:
            if (isSymbolEnabled(symbolAt(n - 1))) return symbolAt(n - 1);
            from = n;
            to = 1;
            break;
        case Next:
            // With A, B, C, D, A selected and B disabled, p is 1 and the walk goes from 2 to 4: B
            // is passed over and C returned. On D the start is held at 4, so D is returned again.
            from = std::min(p + 1, n);
            to = n;
            break;
        case Previous:
            from = std::max(p - 1, 1);
            to = 1;
            break;
        default: return selected;
    }
    const int step = from <= to ? 1 : -1;
    // The end is inclusive, hence to + step. The test of n keeps a control without tabs out of the
    // loop.
    for (int pos = from; n > 0 && pos != to + step; pos += step)
        if (isSymbolEnabled(symbolAt(pos - 1))) return symbolAt(pos - 1);
    return selected;  // no wrap-around
}

QString KELTABCONTROL::GETSYMITEMFROMPOS(const QVariant& point) const {
    if (point.metaType().id() != QMetaType::QPoint) return {};
    // The point is in the control's coordinates, while tabAt wants the bar's. A point beside the
    // tabs gives index -1 and so an empty symbol.
    return symbolAt(bar_->tabAt(bar_->mapFrom(this, point.toPoint())));
}

QString KELTABCONTROL::GETTABTEXT(const QVariant& tab) const {
    // A number is an index from 0 here, unlike in GETPAGENUM, which counts from 1.
    const int i = isText(tab) ? indexOfSymbol(tab.toString()) : (isNumber(tab) ? tab.toInt() : -1);
    if (i < 0 || i >= count()) return {};
    return tabText(i).left(kMaxTabText);
}

bool KELTABCONTROL::CHANGETABTEXT(const QVariant& tab, const QString& text) {
    const int i = isText(tab) ? indexOfSymbol(tab.toString()) : (isNumber(tab) ? tab.toInt() : -1);
    if (i < 0 || i >= count() || text.isEmpty()) return false;
    setTabText(i, text.left(kMaxTabText));
    return true;
}

// Gives nullopt for an argument of the wrong type and false for a tab that does not exist. The
// page widget is not deleted, as removeTab only takes it out.
std::optional<bool> KELTABCONTROL::DELETETAB(const QVariant& tab) {
    const auto s = tabSymbol(tab);
    if (!s) return std::nullopt;
    const int i = indexOfSymbol(*s);
    if (i < 0) return false;
    removeTab(i);
    // Without this a later tab with the same symbol would start out disabled.
    disabled_.removeAll(*s);
    return true;
}

bool KELTABCONTROL::DELETEALLTABS() {
    clear();
    disabled_.clear();
    return true;
}

void KELTABCONTROL::PADTABS(const QVariant& horizontal, const QVariant& vertical) {
    if (!isNumber(horizontal) || !isNumber(vertical)) return;
    bar_->setPadding(horizontal.toInt(), vertical.toInt());
    const QString selected = SELECTEDTAB();
    // The texts are written back through the 127-character limit; an empty one is refused by
    // CHANGETABTEXT and stays as it is.
    for (int i = 0; i < count(); ++i) CHANGETABTEXT(i, GETTABTEXT(i));
    SELECTTAB(selected);
}

QWidget* KELTABCONTROL::GETPAGESYM(const QString& symbol) const { return widget(indexOfSymbol(symbol)); }

// Pages count from 1, so 1 is widget(0); a number outside the tabs gives a null pointer.
QWidget* KELTABCONTROL::GETPAGENUM(int number) const { return widget(number - 1); }

QList<std::pair<QString, QWidget*>> KELTABCONTROL::PAGES() const {
    QList<std::pair<QString, QWidget*>> pages;
    for (int i = 0; i < count(); ++i) pages.append({symbolAt(i), widget(i)});
    return pages;
}

// A true result means the key is used up, even when the selection has nowhere to go, such as Right
// on the last tab. QTabBar then never moves onto a disabled tab by itself.
bool KELTABCONTROL::takeKey(int key, Qt::KeyboardModifiers modifiers) {
    // Alt with a key is a menu key, not a key press for the control.
    if (currentIndex() < 0 || (modifiers & Qt::AltModifier)) return false;
    const auto d = directionOfKey(key);
    if (!d) return false;
    const QString target = SEARCHTAB(int(*d));
    if (target != SELECTEDTAB()) SELECTTAB(target);
    bar_->setFocus(Qt::TabFocusReason);
    return true;
}

// True swallows the press. Beside the tabs the symbol is empty and counts as enabled, so such
// presses go on to QTabBar.
bool KELTABCONTROL::takeMousePress(QPoint barPosition, Qt::MouseButton button) const {
    if (button != Qt::LeftButton) return false;
    return !isSymbolEnabled(symbolAt(bar_->tabAt(barPosition)));
}
