/*
 * Offers a list of scan devices and gives back the name of the one picked. The constructor fills
 * the tree, marks a starting row through select() and wires the buttons to the accept or reject
 * result. chosen() reads whichever row is current and ignores that result, so a caller has to test
 * for acceptance before using the name.
 */
#include "links/scansourcedialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv::links {

ScanSourceDialog::ScanSourceDialog(QWidget* owner, const std::vector<scan::DeviceInfo>& devices, const QString& current)
    : QDialog(owner) {
    setObjectName(QStringLiteral("SCANSOURCE"));
    setWindowTitle(QStringLiteral("Select Source"));
    auto* label = new QLabel(QStringLiteral("&Sources:"), this);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("SOURCES"));
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Vendor"), QStringLiteral("Model")});
    list_->setRootIsDecorated(false);
    list_->setAccessibleName(QStringLiteral("Sources"));
    label->setBuddy(list_);
    for (const scan::DeviceInfo& d : devices) new QTreeWidgetItem(list_, {d.name, d.vendor, d.model});
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
    // When current names no listed device, the first row is marked; an empty list leaves no
    // current row, and chosen() then gives an empty string.
    if (!select(current) && list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    ok->setDefault(true);
    ok->setEnabled(list_->topLevelItemCount() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemActivated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    resize(480, 260);
    list_->setFocus();
}

QString ScanSourceDialog::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    return item ? item->text(0) : QString();
}

// Compares whole names, letter case included, and stops at the first match: of two devices with
// one name the upper row is marked. A miss leaves the current row as it was.
bool ScanSourceDialog::select(const QString& name) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (list_->topLevelItem(i)->text(0) == name) {
            list_->setCurrentItem(list_->topLevelItem(i));
            return true;
        }
    }
    return false;
}

}  // namespace kv::links
