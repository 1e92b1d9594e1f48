#pragma once
// A label placed by window layouts; nothing of its own beyond the label.
#include <QLabel>

class SEFIXEDTEXT : public QLabel {
    Q_OBJECT
public:
    // The layout's control number is kept as the label's id.
    explicit SEFIXEDTEXT(QWidget* owner = nullptr, int id = 0);
    int id() const { return id_; }

private:
    int id_;
};
