/*
 * Fills a request for each kind of message box and passes it to winlib::messageBox, which supplies
 * the answer for the yes/no question.
 */
#include "common/messagebox.h"

#include "winlib/modal.h"

namespace {

void okBox(const QString& caption, const QString& text, winlib::BoxIcon icon) {
    winlib::BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    winlib::messageBox(r);
}

}  // namespace

void KELERRORBOX(const QString& text) { okBox(QStringLiteral("ERROR"), text, winlib::BoxIcon::Error); }

void KELWARNINGBOX(const QString& caption, const QString& text) { okBox(caption, text, winlib::BoxIcon::Warning); }

void KELINFOBOX(const QString& caption, const QString& text) { okBox(caption, text, winlib::BoxIcon::Information); }

int KELYESNOBOX(const QString& caption, const QString& text) {
    winlib::BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = winlib::BoxIcon::Question;
    r.buttons = {winlib::BoxYes, winlib::BoxNo};
    // No is the preselected button, so confirming without choosing does not mean yes.
    r.defaultButton = winlib::BoxNo;
    r.escapeButton = winlib::BoxNone;
    return winlib::messageBox(r);
}

// Every result other than BoxYes counts as a refusal, including a box left without a choice.
bool KELPROCEED(const QString& caption, const QString& text) { return KELYESNOBOX(caption, text) == winlib::BoxYes; }
