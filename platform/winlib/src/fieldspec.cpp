/*
 * Stores a field's description, with the type folded to upper case.
 */
#include "winlib/fieldspec.h"

FIELDSPEC::FIELDSPEC(const ::HYPERLABEL& label, const QString& type, int length, int decimals)
    : label_(label), type_(type.toUpper()), length_(length), decimals_(decimals) {}
