/*
 * Keeps the current filter as a favourite under a new name, overwrites a favourite with it, or
 * deletes one. The filter's two expressions come from the caller through the functions in links_,
 * and the favourites live in the file held there. PBSAVE and PBUPDATE check, ask, write, refill
 * the caller's list and close the window; PBDELETEFILTER refills the lists and leaves it open.
 * Refusals and failed writes are reported through succeeded() and refuseName().
 */
#include "cavetable/filtersavewin.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include "common/messagebox.h"
#include "common/texts.h"
#include "ui/icon.h"
#include "ui/iconbuttons.h"
#include "ui/kelcombobox.h"
#include "ui/kelmultilineedit.h"
#include "ui/kelsinglelineedit.h"
#include "winlib/inifile.h"
#include "winlib/modal.h"

namespace fav = kv::favourites;

namespace kv::favourites {

// Signals stay blocked during the refill, so handlers on the box do not take it for a change of
// choice. findData gives -1 for an entry that is not in the list, and max turns that into 0, the
// first entry: if shownEntry gives "B" for the entries "...", "A", "B", index 2 is set.
void fillBox(QComboBox& box, const QStringList& entries, const QString& show) {
    const QSignalBlocker quiet(box);
    box.clear();
    for (const QString& e : entries) box.addItem(e, e);
    box.setCurrentIndex(std::max(0, box.findData(shownEntry(entries, show))));
}

}  // namespace kv::favourites

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The name edit or the list has the focus before the box about it, as the user will type there.
void refuseName(QWidget* focus) {
    focus->setFocus();
    KELERRORBOX(KELTXT(4241));
}

}  // namespace

// Only builds the controls; the list and the summary are filled in POSTINIT. The controls are
// children of this window, so Qt deletes them with it.
FILTERSAVEWIN::FILTERSAVEWIN(QWidget* owner, Links links) : NEWDATADIALOG(owner), links_(std::move(links)) {
    setObjectName(QStringLiteral("FILTERSAVEWIN"));
    setWindowTitle(KELTXT(1389));
    setModal(true);
    if (const ICON icon(QStringLiteral("A0_APPICON")); !icon.isNull()) setWindowIcon(icon.handle());

    ODCMLEFILTER = new KELMULTILINEEDIT(this, QStringLiteral("MLEFILTER"));
    ODCMLEFILTER->setReadOnly(true);
    QFont bold = ODCMLEFILTER->font();
    bold.setPointSize(10);
    bold.setBold(true);
    ODCMLEFILTER->setFont(bold);
    ODCMLEFILTER->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ODCMLEFILTER->setAccessibleName(KELTXT(1380) + QStringLiteral(", ") + KELTXT(1379));
    ODCMLEFILTER->setFixedHeight(120);

    ODCSLENEWFILTERNAME = new KELSINGLELINEEDIT(this, QStringLiteral("SLENEWFILTERNAME"));
    ODCCBSAVEDFILTERS = new KELCOMBOBOX(this, QStringLiteral("CBSAVEDFILTERS"));
    ODCFIXEDTEXT1 = new QLabel(KELTXT(1390), this);
    ODCFIXEDTEXT1->setObjectName(QStringLiteral("FIXEDTEXT1"));
    ODCFIXEDTEXT1->setBuddy(ODCSLENEWFILTERNAME);
    ODCSLENEWFILTERNAME->setAccessibleName(KELTXT(1390));
    ODCFIXEDTEXT2 = new QLabel(KELTXT(1391), this);
    ODCFIXEDTEXT2->setObjectName(QStringLiteral("FIXEDTEXT2"));
    ODCFIXEDTEXT2->setBuddy(ODCCBSAVEDFILTERS);
    ODCCBSAVEDFILTERS->setAccessibleName(KELTXT(1391));

    OCCPBDELETEFILTER = new DELDOCPUSHBUTTON(this, QStringLiteral("PBDELETEFILTER"), {}, {}, KELTXT(1396));
    OCCPBDELETEFILTER->setToolTip(KELTXT(1397));
    OCCENDDIALOG = new CANCELPUSHBUTTON(this, QStringLiteral("ENDDIALOG"), {}, {}, KELTXT(1005));
    OCCENDDIALOG->setToolTip(KELTXT(1020));
    OCCPBSAVE = new DISKETTEPUSHBUTTON(this, QStringLiteral("PBSAVE"), {}, {}, KELTXT(1402));
    OCCPBSAVE->setToolTip(KELTXT(1402));
    OCCPBUPDATE = new DISKETTEPUSHBUTTON(this, QStringLiteral("PBUPDATE"), {}, {}, KELTXT(1403));
    OCCPBUPDATE->setToolTip(KELTXT(1403));
    for (QPushButton* b : {OCCPBSAVE, OCCPBUPDATE, OCCPBDELETEFILTER, OCCENDDIALOG}) b->setMinimumSize(150, 32);

    auto* grid = new QGridLayout(this);
    grid->addWidget(ODCMLEFILTER, 0, 0, 1, 2);
    grid->addWidget(ODCFIXEDTEXT1, 1, 0, 1, 2);
    grid->addWidget(ODCSLENEWFILTERNAME, 2, 0);
    grid->addWidget(OCCPBSAVE, 2, 1);
    grid->addWidget(ODCFIXEDTEXT2, 3, 0, 1, 2);
    grid->addWidget(ODCCBSAVEDFILTERS, 4, 0);
    grid->addWidget(OCCPBUPDATE, 4, 1);
    grid->addWidget(OCCPBDELETEFILTER, 5, 1);
    // Row 6 holds no control: it is a gap that keeps the closing button apart from the delete
    // button.
    grid->setRowMinimumHeight(6, 12);
    grid->addWidget(OCCENDDIALOG, 7, 1);
    grid->setColumnStretch(0, 1);
    resize(520, 360);
    // Each call puts its second widget right after its first, so the chain has to be built in this
    // order. The read-only summary comes last and does not delay the way to the entry fields.
    setTabOrder(ODCSLENEWFILTERNAME, OCCPBSAVE);
    setTabOrder(OCCPBSAVE, ODCCBSAVEDFILTERS);
    setTabOrder(ODCCBSAVEDFILTERS, OCCPBUPDATE);
    setTabOrder(OCCPBUPDATE, OCCPBDELETEFILTER);
    setTabOrder(OCCPBDELETEFILTER, OCCENDDIALOG);
    setTabOrder(OCCENDDIALOG, ODCMLEFILTER);
}

void FILTERSAVEWIN::POSTINIT() {
    NEWDATADIALOG::POSTINIT();
    fillList();
    ODCMLEFILTER->setPlainText(fav::summary(basic(), extra()));
    ODCSLENEWFILTERNAME->setFocus();
}

int FILTERSAVEWIN::SHOW() {
    ensurePostInit();
    // Once the window is up, the name edit has the focus.
    QTimer::singleShot(0, ODCSLENEWFILTERNAME, [edit = ODCSLENEWFILTERNAME] { edit->setFocus(); });
    // The focus call above is queued before this one because execDialog returns only when the
    // dialog has ended.
    return winlib::execDialog(*this);
}

// The caller's functions are asked afresh on each call. A missing function counts as an empty
// expression, and trimming makes an expression of blanks count as empty too.
QString FILTERSAVEWIN::basic() const { return links_.basic ? links_.basic().trimmed() : QString(); }
QString FILTERSAVEWIN::extra() const { return links_.extra ? links_.extra().trimmed() : QString(); }

// Without a file the box stays empty at index -1, which PBUPDATE and PBDELETEFILTER refuse as no
// name chosen. Otherwise the first name is selected, so deleting "B" from "A", "B", "C" leaves "A"
// chosen.
void FILTERSAVEWIN::fillList() {
    ODCCBSAVEDFILTERS->clear();
    if (!links_.file) return;
    for (const QString& name : fav::sortedNames(*links_.file)) ODCCBSAVEDFILTERS->addItem(name, name);
    ODCCBSAVEDFILTERS->setCurrentIndex(ODCCBSAVEDFILTERS->count() ? 0 : -1);
}

// Done gives true without a message; the other outcomes show theirs and give false. Some callers
// pass a fixed outcome just for its message and ignore the result.
bool FILTERSAVEWIN::succeeded(fav::Outcome outcome) {
    switch (outcome) {
        case fav::Outcome::Done: return true;
        case fav::Outcome::EmptyFilter: KELERRORBOX(KELTXT(1404)); break;
        case fav::Outcome::BadName: refuseName(ODCSLENEWFILTERNAME); break;
        case fav::Outcome::Unstorable:
            KELERRORBOX(
                QStringLiteral("This filter cannot be kept in Filter.INI: an expression holds a line break, a "
                               "character outside the Windows-1252 set or more than 2047 characters."));
            break;
        case fav::Outcome::NotWritten:
            // The favourites are as they were; say so rather than seem to have saved.
            KELERRORBOX(KELTXT(4082) + kCrLf + (links_.file ? links_.file->path() : QStringLiteral("Filter.INI")));
            break;
    }
    return false;
}

void FILTERSAVEWIN::PBSAVE() {
    // Read once, so that the text checked, shown in the question and written is the same. One
    // expression is enough: only both empty is refused.
    const QString b = basic(), x = extra();
    if (b.isEmpty() && x.isEmpty()) {
        succeeded(fav::Outcome::EmptyFilter);
        return;
    }
    const QString typed = ODCSLENEWFILTERNAME->text();
    if (!fav::validNewName(typed)) {
        refuseName(ODCSLENEWFILTERNAME);
        return;
    }
    // Tested before the question, so the user is not asked to confirm a filter that cannot be
    // stored.
    if (!fav::storable(b) || !fav::storable(x)) {
        succeeded(fav::Outcome::Unstorable);
        return;
    }
    if (!KELPROCEED(KELTXT(1401), KELTXT(1400) + kCrLf + typed + kCrLf + kCrLf + fav::summary(b, x))) return;
    // A missing file counts as NotWritten and returns here, so links_.file is set in the line
    // below.
    if (!succeeded(links_.file ? fav::save(*links_.file, typed, b, x) : fav::Outcome::NotWritten)) return;
    if (links_.ownerBox) fav::fillBox(*links_.ownerBox, fav::boxEntries(*links_.file), typed);
    ENDDIALOG(1);
}

// Same course as PBSAVE, but the name comes from the list, so validNewName is not asked.
void FILTERSAVEWIN::PBUPDATE() {
    const QString b = basic(), x = extra();
    if (b.isEmpty() && x.isEmpty()) {
        succeeded(fav::Outcome::EmptyFilter);
        return;
    }
    // Nothing chosen (no favourites yet): no name to act on.
    const QString chosen = ODCCBSAVEDFILTERS->currentIndex() >= 0 ? ODCCBSAVEDFILTERS->currentText() : QString();
    if (chosen.trimmed().isEmpty()) {
        refuseName(ODCCBSAVEDFILTERS);
        return;
    }
    if (!fav::storable(b) || !fav::storable(x)) {
        succeeded(fav::Outcome::Unstorable);
        return;
    }
    if (!KELPROCEED(KELTXT(1401), KELTXT(1399) + kCrLf + chosen + kCrLf + kCrLf + fav::summary(b, x))) return;
    if (!succeeded(links_.file ? fav::save(*links_.file, chosen, b, x) : fav::Outcome::NotWritten)) return;
    if (links_.ownerBox) fav::fillBox(*links_.ownerBox, fav::boxEntries(*links_.file), chosen);
    ENDDIALOG(1);
}

// The filter itself is not checked, as a deletion needs only the name.
void FILTERSAVEWIN::PBDELETEFILTER() {
    const QString chosen = ODCCBSAVEDFILTERS->currentIndex() >= 0 ? ODCCBSAVEDFILTERS->currentText() : QString();
    if (chosen.trimmed().isEmpty()) {
        refuseName(ODCCBSAVEDFILTERS);
        return;
    }
    if (!KELPROCEED(KELTXT(1397), KELTXT(1398) + kCrLf + chosen)) return;
    // A failed deletion does not return here: the lists are read again from the file in either
    // case.
    const bool deleted = succeeded(links_.file ? fav::remove(*links_.file, chosen) : fav::Outcome::NotWritten);
    if (!links_.file) return;
    // Every list shows what the file now holds; each box keeps its choice unless it was the name
    // deleted (then "..."). Neither window's filter is applied again.
    fillList();
    const QStringList entries = fav::boxEntries(*links_.file);
    // Boxes that are not there are skipped. currentText() is taken before fillBox clears the box,
    // so the old choice survives the refill.
    for (QComboBox* box : {links_.ownerBox.data(), links_.tableBox.data()})
        if (box) fav::fillBox(*box, entries, box->currentText());
    if (deleted) ODCCBSAVEDFILTERS->setFocus();
}
