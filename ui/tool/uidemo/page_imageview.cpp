// Page "imageview": the image-view control with "Fit to window", "+" and "-" as the image link
// editor has them. `uidemo imageview [FILE]` shows the file, else a 40 × 30 picture of one colour
// (magenta, 255 0 255) so that its size on screen can be counted in pixels. The factor shows in
// the line below the buttons.
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "ui/fabpaintlibctrl.h"
#include "ui/kelfabpaintlib.h"
#include "ui/tool/uidemo/uidemo.h"

namespace {

// Shows one picture in the image-view control and lets the user fit or zoom it. The constructor
// loads the picture, hands it to the view and connects the check box and the two buttons. Their
// handlers all end in refresh(), which carries the check box's state to the view and the buttons
// and reads the factor back for the label. The page owns the picture; the view gets a bare pointer
// to it.
class ImageViewPage : public QWidget {
public:
    explicit ImageViewPage(const QStringList& args) {
        picture_ = std::make_unique<KELFABPAINTLIB>();
        // The test for no arguments must come first, as constFirst() needs a list that is not
        // empty. A file that cannot be loaded also ends in the plain picture, without a message.
        if (args.isEmpty() || !picture_->CREATEFROMFILE(args.constFirst())) {
            QImage plain(40, 30, QImage::Format_RGB32);
            plain.fill(qRgb(255, 0, 255));
            picture_->CREATEFROMHANDLE(plain);
        }
        view_ = new FABPAINTLIBCTRL(this);
        view_->setObjectName(QStringLiteral("VIEWERCC"));
        view_->setAccessibleName(QStringLiteral("Image viewer"));
        view_->IMAGEFIT(true);
        view_->WANTSCROLLBAR(true);
        view_->TRACKSELECTION(true);
        view_->IMAGE(picture_.get());
        fit_ = new QCheckBox(QStringLiteral("&Fit to window"), this);
        fit_->setObjectName(QStringLiteral("CHBFITTOWINDOW"));
        fit_->setChecked(true);
        plus_ = new QPushButton(QStringLiteral("+"), this);
        plus_->setObjectName(QStringLiteral("PBZOOMPLUS"));
        plus_->setAccessibleName(QStringLiteral("Zoom +"));
        less_ = new QPushButton(QStringLiteral("-"), this);
        less_->setObjectName(QStringLiteral("PBZOOMLESS"));
        less_->setAccessibleName(QStringLiteral("Zoom -"));
        factor_ = new QLabel(this);
        factor_->setObjectName(QStringLiteral("ZOOMFACTOR"));
        auto* grid = new QGridLayout(this);
        grid->addWidget(view_, 0, 0, 4, 1);
        grid->addWidget(fit_, 0, 1);
        grid->addWidget(plus_, 1, 1);
        grid->addWidget(less_, 2, 1);
        grid->addWidget(factor_, 3, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        connect(fit_, &QCheckBox::toggled, this, [this] { refresh(); });
        connect(plus_, &QPushButton::clicked, this, [this] {
            // The factor is read from the view and not kept in the page, so a click steps on from
            // the view's current one.
            view_->ZOOM(ui::zoomPlus(view_->ZOOM()));
            refresh();
        });
        connect(less_, &QPushButton::clicked, this, [this] {
            view_->ZOOM(ui::zoomLess(view_->ZOOM()));
            refresh();
        });
        // setChecked(true) ran before toggled was connected, so the buttons and the label get
        // their first state here.
        refresh();
        resize(520, 360);
    }

private:
    // The view is switched before its factor is read, so the label is asked for after the change
    // of mode. The zoom buttons are enabled only while the fit is off.
    void refresh() {
        view_->IMAGEFIT(fit_->isChecked());
        plus_->setEnabled(!fit_->isChecked());
        less_->setEnabled(!fit_->isChecked());
        factor_->setText(QStringLiteral("Zoom %1").arg(view_->ZOOM()));
    }

    std::unique_ptr<KELFABPAINTLIB> picture_;
    FABPAINTLIBCTRL* view_;
    QCheckBox* fit_;
    QPushButton *plus_, *less_;
    QLabel* factor_;
};

QWidget* openImageView(const QStringList& args) { return new ImageViewPage(args); }

// Constructed before main() runs, so the page is in the list by the time main() looks for its
// name.
const uidemo::PageRegistration page{"imageview", "image-view control: fit to window and zoom", openImageView};

}  // namespace
