/*
 * A label that keeps the number it was created with.
 */
#include "ui/sefixedtext.h"

SEFIXEDTEXT::SEFIXEDTEXT(QWidget* owner, int id) : QLabel(owner), id_(id) {}
