#include "shell/version.h"

#include "common/settings.h"

// Spelt once, where the settings writer needs it too.
QString VERSIONINFO() { return kv::ini::kVersionText; }
