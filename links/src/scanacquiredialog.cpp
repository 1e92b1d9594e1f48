/*
 * Lets the user choose mode, depth, resolution and area for a scan, starting from what the device
 * reports, and sends back only what was changed. The constructor fills the controls from the
 * device's options and disables those it cannot offer for change. It ends by storing a snapshot of
 * the controls; apply() takes a second one and compares the two. Accepting the dialog sends
 * nothing by itself, so apply() has to be called for the choices to reach the device.
 */
#include "links/scanacquiredialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "scan/scandevice.h"

namespace kv::links {

namespace {

// The order left, top, right, bottom is shared by the captions, both arrays of spin boxes and the
// area in Shown; a change in one needs the same change in the others.
const char* const kArea[4] = {"tl-x", "tl-y", "br-x", "br-y"};

void fillChoices(QComboBox* box, const std::optional<scan::OptionInfo>& o) {
    if (!o || !o->active) {
        box->setEnabled(false);
        return;
    }
    if (o->type == scan::OptionInfo::String) {
        box->addItems(o->strings);
        box->setCurrentText(o->value.toString());
    } else {
        // The number itself goes in as item data, so the current value is found by number and not
        // by its text. A value missing from the list gives index -1 and leaves nothing selected.
        for (double n : o->numbers) box->addItem(QString::number(n), n);
        box->setCurrentIndex(box->findData(o->value.toDouble()));
    }
    box->setEnabled(o->settable && box->count() > 0);
}

}  // namespace

ScanAcquireDialog::ScanAcquireDialog(QWidget* owner, scan::ScanDevice& device) : QDialog(owner), device_(device) {
    setObjectName(QStringLiteral("SCANACQUIRE"));
    setWindowTitle(QStringLiteral("Acquire ") + device.name());

    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("MODE"));
    fillChoices(mode, device.option(QStringLiteral("mode")));
    depth = new QComboBox(this);
    depth->setObjectName(QStringLiteral("DEPTH"));
    fillChoices(depth, device.option(QStringLiteral("depth")));
    if (depth->isEnabled() && depth->count() == 0) depth->setEnabled(false);

    resolution = new QSpinBox(this);
    resolution->setObjectName(QStringLiteral("RESOLUTION"));
    resolution->setSuffix(QStringLiteral(" dpi"));
    if (const auto r = device.option(QStringLiteral("resolution")); r && r->active && r->range) {
        // Rounded inwards so that whole dpi stay within the device's limits: 75.5 to 1200.7
        // becomes 76 to 1200.
        resolution->setRange(int(std::ceil(r->min)), int(std::floor(r->max)));
        if (r->quant >= 1) resolution->setSingleStep(int(r->quant));
        resolution->setValue(int(std::lround(r->value.toDouble())));
        resolution->setEnabled(r->settable);
    } else if (r && r->active && !r->numbers.isEmpty()) {
        resolution->setRange(int(r->numbers.front()), int(r->numbers.back()));
        resolution->setValue(int(std::lround(r->value.toDouble())));
        resolution->setEnabled(r->settable);
    } else {
        resolution->setEnabled(false);
    }

    auto* areaBox = new QGroupBox(QStringLiteral("Scan area (cm)"), this);
    auto* areaGrid = new QGridLayout(areaBox);
    const char* const captions[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
    QDoubleSpinBox** spins[4] = {&left, &top, &right, &bottom};
    for (int i = 0; i < 4; ++i) {
        auto* spin = new QDoubleSpinBox(areaBox);
        spin->setObjectName(QString::fromLatin1(kArea[i]).toUpper());
        spin->setDecimals(2);
        spin->setSuffix(QStringLiteral(" cm"));
        const auto o = device.option(QLatin1String(kArea[i]));
        // Centimetres from the device's millimetres; another unit is not shown.
        if (o && o->active && o->range && o->unit == u"mm") {
            // A device limit of 215.9 mm becomes 21.59 cm here; apply() multiplies by ten on the
            // way back.
            spin->setRange(o->min / 10.0, o->max / 10.0);
            spin->setSingleStep(o->quant > 0 ? o->quant / 10.0 : 0.1);
            spin->setValue(o->value.toDouble() / 10.0);
            spin->setEnabled(o->settable);
        } else {
            spin->setEnabled(false);
        }
        auto* label = new QLabel(QLatin1String(captions[i]), areaBox);
        label->setBuddy(spin);
        // Two pairs to a row: i = 3 gives row 1, with the label in column 2 and the spin box in
        // column 3.
        areaGrid->addWidget(label, i / 2, (i % 2) * 2);
        areaGrid->addWidget(spin, i / 2, (i % 2) * 2 + 1);
        *spins[i] = spin;
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Mode:"), mode);
    form->addRow(QStringLiteral("&Depth:"), depth);
    form->addRow(QStringLiteral("R&esolution:"), resolution);

    auto* buttons = new QDialogButtonBox(this);
    scanButton = buttons->addButton(QStringLiteral("&Scan"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    scanButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(areaBox);
    layout->addWidget(buttons);
    // Taken last, when the controls hold their start values, and read from the controls
    // themselves, so that a spin box's rounding is not mistaken for a change.
    opened_ = shown();
}

ScanAcquireDialog::Shown ScanAcquireDialog::shown() const {
    Shown s;
    s.mode = mode->currentText();
    s.depth = depth->currentText().toInt();
    s.resolution = resolution->value();
    const QDoubleSpinBox* spins[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) s.area[i] = spins[i]->value();
    return s;
}

// Stops at the first failure and returns it; an empty failure means that all went through. Options
// set before a failure are not taken back, and opened_ stays as it was, so the next call sends
// them again if they still differ from it.
scan::ScanFailure ScanAcquireDialog::apply() {
    const Shown now = shown();
    if (mode->isEnabled() && now.mode != opened_.mode) {
        if (auto f = device_.setOption(QStringLiteral("mode"), now.mode)) return f;
    }
    if (depth->isEnabled() && now.depth != opened_.depth) {
        if (auto f = device_.setOption(QStringLiteral("depth"), now.depth)) return f;
    }
    if (resolution->isEnabled() && now.resolution != opened_.resolution) {
        if (auto f = device_.setOption(QStringLiteral("resolution"), now.resolution)) return f;
    }
    const QDoubleSpinBox* spins[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        // Comparing doubles exactly works here, as an untouched spin box returns the very same
        // value both times.
        if (spins[i]->isEnabled() && now.area[i] != opened_.area[i]) {
            if (auto f = device_.setOption(QLatin1String(kArea[i]), now.area[i] * 10.0)) return f;
        }
    }
    opened_ = now;
    return {};
}

}  // namespace kv::links
