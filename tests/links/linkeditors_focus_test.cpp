// The first focus of each editor, put by a call queued once the dialog is on screen, and the keys
// of the close guard. Offscreen here, and again under Xvfb with a real window system.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "common/texts.h"
#include "links/linkeditors.h"
#include "tests/links/linkeditors_fixture.h"
#include "ui/iconpushbutton.h"
#include "ui/kellookupsle.h"
#include "ui/kelsinglelineedit.h"

namespace linkstest {
namespace {

class LinkEditorFocusTest : public LinkEditorTest {
protected:
    // SHOW runs the dialog through the box service: the handler shows it for real, waits for the
    // queued first focus and records where it went.
    template <class Editor>
    QString firstFocus(Editor& w) {
        QString focused;
        script.onDialog([&](QDialog& d) {
            d.show();
            d.activateWindow();
            [[maybe_unused]] const bool any =
                QTest::qWaitFor([&] { return d.focusWidget() != nullptr && d.focusWidget() != &d; }, 3000);
            QTest::qWait(30);
            focused = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            return int(QDialog::Rejected);
        });
        w.SHOW();
        return focused;
    }
};

// Image: the folder edit; survey data: the type edit (after the file dialog of a new link);
// document: the browse button for a file link, the URL edit with its balloon for a web link.
TEST_F(LinkEditorFocusTest, FirstFocusAfterShow) {
    {
        auto srv = openServer<CAVEIMAGSRV>();
        for (bool isNew : {true, false}) {
            page.isNew = isNew;
            NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
            EXPECT_EQ(firstFocus(w), QStringLiteral("SLEIMPATH")) << isNew;
        }
    }
    {
        auto srv = openServer<CAVETOPOSRV>();
        for (bool isNew : {true, false}) {
            page.isNew = isNew;
            if (isNew) chooseFile({});
            TOPORECORDWIN w(&page, nullptr, srv.get());
            EXPECT_EQ(firstFocus(w), QStringLiteral("SLETPTYPE")) << isNew;
        }
    }
    {
        auto srv = openServer<CAVEDOCSSRV>();
        page.isNew = false;
        DOCSRECORDWIN file(&page, nullptr, srv.get());
        EXPECT_EQ(firstFocus(file), QStringLiteral("PBCHERCHER"));
        xb::Table t("CAVEDOCS", {xb::OpenMode::Shared});
        t.goTo(1);
        ASSERT_TRUE(t.rlock());
        t.putLogical("DCWEBLINK", true);
        t.putString("DCWEBURL", "https://example.org");
        t.commit();
        t.unlock();
        srv->GOTOP();
        DOCSRECORDWIN web(&page, nullptr, srv.get());
        EXPECT_EQ(firstFocus(web), QStringLiteral("SLEDCWEBURL"));
        EXPECT_TRUE(web.OCCRBWEBLINK->isChecked());
    }
}

// Escape on the image editor with a change asks 1346; No keeps it open and the input stays.
TEST_F(LinkEditorFocusTest, EscapeAsksBeforeDiscarding) {
    auto srv = openServer<CAVEIMAGSRV>();
    NEWIMAGERECORDWIN w(&page, nullptr, srv.get());
    w.show();
    w.activateWindow();
    w.ODCSLEIMDESCR->setFocus();
    QTest::keyClicks(w.ODCSLEIMDESCR, QStringLiteral("xyz"));
    script.answer(winlib::BoxNo);
    QTest::keyClick(w.ODCSLEIMDESCR, Qt::Key_Escape);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].request.text, KELTXT(1346));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.ODCSLEIMDESCR->text().endsWith(QStringLiteral("xyz")));
    script.answer(winlib::BoxYes);
    QTest::keyClick(w.ODCSLEIMDESCR, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

}  // namespace
}  // namespace linkstest
