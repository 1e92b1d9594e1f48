#pragma once
// The program's version text, as the main window's caption, the settings and the splash and About
// windows show it.
#include <QString>

QString VERSIONINFO();
