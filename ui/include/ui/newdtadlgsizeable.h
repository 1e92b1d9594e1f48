#pragma once
// The data dialog the user can resize and maximise. At post-initialisation it takes a sizing frame
// and its layout size becomes the smallest size a drag can give it (the window manager keeps the
// opposite edge). It keeps its outer size in Korvella.INI and restores it in place.
#include <QSize>
#include <optional>

#include "ui/newdatadialog.h"

class NEWDTADLGSIZEABLE : public NEWDATADIALOG {
    Q_OBJECT
public:
    explicit NEWDTADLGSIZEABLE(QWidget* owner = nullptr);
    ~NEWDTADLGSIZEABLE() override;

    // Sizing frame and maximise box; with false also no system menu and no close button.
    Q_INVOKABLE void MAKERESIZEABLE(bool keepSystemMenu = true);
    // The frame window the styles are set on: the dialog itself.
    QWidget* DDIMP() { return this; }
    Q_INVOKABLE void INIREMEMBERWINDOWSIZE();
    // The stored outer size when both numbers are > 0, the top-left corner kept. A stored size
    // below the layout size is raised to it (the minimum size holds for every resize here).
    Q_INVOKABLE void INIRESTOREWINDOWSIZE();

    // OMINDRAGSIZE: none before post-initialisation.
    std::optional<QSize> minDragSize() const { return OMINDRAGSIZE; }

protected:
    void POSTINIT() override;

private:
    std::optional<QSize> OMINDRAGSIZE;
};
