#include "shell/version.h"

QString VERSIONINFO() { return QStringLiteral("v3.0.0 - 9/2/2015"); }
