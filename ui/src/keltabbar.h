#pragma once
// The tab bar of KELTABCONTROL: hands keys and presses to the control first, draws the control's
// disabled tabs with grey text, and keeps room round the texts (PADTABS).
#include <QTabBar>

class KELTABCONTROL;

namespace ui {

class KelTabBar : public QTabBar {
    Q_OBJECT
public:
    KelTabBar(KELTABCONTROL* control, QWidget* parent);
    void setPadding(int horizontal, int vertical);

protected:
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override;
    QSize tabSizeHint(int index) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    KELTABCONTROL* control_;
    int padX_ = 0;
    int padY_ = 0;
};

}  // namespace ui
