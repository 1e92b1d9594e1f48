#include "common/settings.h"

#include "winlib/inifile.h"

namespace kv::ini {

bool readSwitch(winlib::IniFile& ini, const QString& section, const QString& key) {
    return switchOn(ini.readString(section, key));
}

}  // namespace kv::ini
