/*
 * Holds a grid column's names, caption, width and colour conditions, and tells the owning grid
 * about changes through changed(), which does nothing while the column has no owner.
 */
#include "ui/bdatacolumn.h"

#include <algorithm>

#include "ui/bbrowser.h"

// The field name is trimmed and upper-cased: " cave " gives CAVE as label and field, and as
// caption too when none is passed.
BDATACOLUMN::BDATACOLUMN(const QString& field, const QString& caption)
    : label_(field.trimmed().toUpper()),
      field_(field.trimmed().toUpper()),
      caption_(caption.isEmpty() ? field.trimmed().toUpper() : caption) {}

// Here an empty caption falls back to the name as passed, not to the upper-cased label.
BDATACOLUMN::BDATACOLUMN(const QString& name, Compute compute, const QString& caption)
    : label_(name.trimmed().toUpper()), compute_(std::move(compute)), caption_(caption.isEmpty() ? name : caption) {}

void BDATACOLUMN::changed() {
    if (owner_) owner_->columnChanged(this);
}

void BDATACOLUMN::setCAPTION(const QString& caption) {
    caption_ = caption;
    changed();
}

void BDATACOLUMN::setCaptionMarker(std::optional<QString> marker) {
    marker_ = std::move(marker);
    changed();
}

void BDATACOLUMN::setWIDTH(int width) {
    // 15 is the lower limit, so a width of 3 becomes 15.
    width_ = std::max(width, 15);
    changed();
}

void BDATACOLUMN::setCheckBox(bool on) {
    checkBox_ = on;
    changed();
}

void BDATACOLUMN::SETINIWIDTH() {
    if (owner_) owner_->applyIniWidth(*this);
}

void BDATACOLUMN::addColorCondition(BCOLORCONDITION c) {
    // A grid bound before its columns got their conditions (the cave window's order) must still
    // compile them; otherwise the text never matches.
    if (owner_) c.bind(owner_->source());
    conditions_.push_back(std::move(c));
    changed();
}
