/*
 * Checks the message box helpers without a user: a ModalScript is filled with answers, the helpers
 * are called, and the requests it recorded are compared. Answers are handed out in the order
 * queued, so they must be queued before the calls and in the same order.
 */
#include <gtest/gtest.h>

#include "common/messagebox.h"
#include "winlib/modal.h"

namespace {

TEST(MessageBoxes, EachKindWithItsCaptionIconButtonsAndDefault) {
    winlib::ModalScript script;
    // Five answers for the five calls below. The last two go to the same question, once Yes and
    // once No.
    script.answer(winlib::BoxOk)
        .answer(winlib::BoxOk)
        .answer(winlib::BoxOk)
        .answer(winlib::BoxYes)
        .answer(winlib::BoxNo);
    KELERRORBOX(QString());
    KELWARNINGBOX(QStringLiteral("WARNING"), QStringLiteral("You are running Korvella from a removable drive. "));
    KELINFOBOX(QStringLiteral("Re-index of files"), QStringLiteral("All files have been re-indexed."));
    // 6 and 7 are the Windows values IDYES and IDNO, which callers may compare with.
    EXPECT_EQ(KELYESNOBOX(QStringLiteral("End Korvella"), QStringLiteral("Do you really want to close Korvella?")), 6);
    EXPECT_EQ(KELYESNOBOX(QStringLiteral("End Korvella"), QStringLiteral("Do you really want to close Korvella?")), 7);

    struct Expect {
        const char* caption;
        winlib::BoxIcon icon;
        std::vector<int> buttons;
        int defaultButton;
        int escapeButton;
    };
    // Both questions have No as their default, so a bare Enter does not confirm, and they name no
    // button for Escape. The other kinds have OK for both.
    const Expect expected[] = {
        {"ERROR", winlib::BoxIcon::Error, {winlib::BoxOk}, winlib::BoxOk, winlib::BoxOk},
        {"WARNING", winlib::BoxIcon::Warning, {winlib::BoxOk}, winlib::BoxOk, winlib::BoxOk},
        {"Re-index of files", winlib::BoxIcon::Information, {winlib::BoxOk}, winlib::BoxOk, winlib::BoxOk},
        {"End Korvella", winlib::BoxIcon::Question, {winlib::BoxYes, winlib::BoxNo}, winlib::BoxNo, winlib::BoxNone},
        {"End Korvella", winlib::BoxIcon::Question, {winlib::BoxYes, winlib::BoxNo}, winlib::BoxNo, winlib::BoxNone},
    };
    // Stops here on a wrong count, as the loop would otherwise index past the recorded boxes.
    ASSERT_EQ(script.boxes().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const winlib::BoxRequest& r = script.boxes()[i].request;
        SCOPED_TRACE(i);
        EXPECT_EQ(r.caption, QString::fromLatin1(expected[i].caption));
        EXPECT_EQ(r.icon, expected[i].icon);
        EXPECT_EQ(r.buttons, expected[i].buttons);
        EXPECT_EQ(r.defaultButton, expected[i].defaultButton);
        EXPECT_EQ(r.escapeButton, expected[i].escapeButton);
        EXPECT_EQ(r.owner, nullptr);
    }
    EXPECT_TRUE(script.boxes()[0].request.text.isEmpty());
    // Trailing blanks of table texts reach the box unchanged.
    EXPECT_EQ(script.boxes()[1].request.text, QStringLiteral("You are running Korvella from a removable drive. "));
}

// Three answers serve four calls. BoxNone stands for a box that could not be shown and counts as
// No. The fourth call finds the queue empty and falls back to the default button, which
// unanswered() counts as 1.
TEST(MessageBoxes, ProceedOnlyOnYes) {
    winlib::ModalScript script;
    script.answer(winlib::BoxYes).answer(winlib::BoxNo).answer(winlib::BoxNone);
    EXPECT_TRUE(KELPROCEED(QStringLiteral("Re-index of files"), QStringLiteral("Re-index all files?")));
    EXPECT_FALSE(KELPROCEED(QStringLiteral("Re-index of files"), QStringLiteral("Re-index all files?")));
    EXPECT_FALSE(
        KELPROCEED(QStringLiteral("Re-index of files"), QStringLiteral("Re-index all files?")));  // box not shown
    // Unanswered, the default No holds.
    EXPECT_FALSE(KELPROCEED(QStringLiteral("Backup copy"), QStringLiteral("Restore?")));
    EXPECT_EQ(script.unanswered(), 1);
}

}  // namespace
