/*
 * Decides for a record whether a colour pair applies, either through a test function given at
 * construction or through an expression text that bind() compiles against the grid's source.
 * matches() prefers the test and answers false as long as no text is compiled.
 */
#include "ui/bcolorcondition.h"

BCOLORCONDITION::BCOLORCONDITION(Test test, const QColor& foreground, const QColor& background)
    : test_(std::move(test)), fore_(foreground), back_(background) {}

BCOLORCONDITION::BCOLORCONDITION(const QString& condition, const QColor& foreground, const QColor& background)
    : text_(condition), fore_(foreground), back_(background) {}

bool BCOLORCONDITION::bind(winlib::GridSource* source) {
    // Dropped first, so a failed rebinding leaves no expression tied to the earlier source.
    compiled_ = {};
    if (test_ || !source || !source->used()) return bool(test_);
    // The grid's server is the only server an expression can name.
    QString text = text_;
    text.replace(QStringLiteral("Server:"), QString(), Qt::CaseInsensitive);
    compiled_ = source->compileExpression(text, nullptr);
    return bool(compiled_);
}

bool BCOLORCONDITION::matches(int recno) const {
    if (test_) return test_(recno);
    if (!compiled_) return false;
    const QVariant v = compiled_(recno);
    // A result that is not a bool, such as the number 1, counts as no match.
    return v.typeId() == QMetaType::Bool && v.toBool();
}
