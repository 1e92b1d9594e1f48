#pragma once
// The program's five message boxes: no owner, application-modal, on top of every window.
// They run through the box service of winlib (winlib/modal.h), which tests script.
#include <QString>

void KELERRORBOX(const QString& text);  // caption "ERROR", error icon, OK
void KELWARNINGBOX(const QString& caption, const QString& text);
void KELINFOBOX(const QString& caption, const QString& text);
// Yes and No, question icon, No the default; only a button ends it (not Escape, not the close box).
// Returns 6 for Yes, 7 for No, 0 when no box could be shown.
int KELYESNOBOX(const QString& caption, const QString& text);
// KELYESNOBOX answered Yes.
bool KELPROCEED(const QString& caption, const QString& text);
