#include "settings/SettingsFiles_win.h"

namespace korv {

SettingsFiles& Win32SettingsFiles() { return PortableSettingsFiles(); }

}  // namespace korv
