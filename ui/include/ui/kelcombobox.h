#pragma once
// The focus-coloured combo box: light yellow while it or its edit part has the focus, the default
// look after; the mouse wheel does nothing while the list is closed; with LAUTODROP it opens its
// list on entry when it holds at least two entries.
#include <QComboBox>
#include <QVariant>
#include <utility>
#include <vector>

class KELCOMBOBOX : public QComboBox {
    Q_OBJECT
public:
    explicit KELCOMBOBOX(QWidget* owner = nullptr, const QString& name = {}, bool editable = false);

    void setLAUTODROP(const QVariant& value);
    bool autoDrop() const { return autoDrop_; }

    // Display text and value pairs, replacing the list.
    using Entry = std::pair<QString, QVariant>;
    void FILLUSING(const std::vector<Entry>& entries);
    int ITEMCOUNT() const { return count(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchEditPart();
    void colourFocused();
    void colourUnfocused();

    bool autoDrop_ = false;  // LAUTODROP
};
