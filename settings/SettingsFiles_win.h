#pragma once
#include "settings/SettingsStore.h"

namespace korv {

// The settings store's files for the Win32 programs: the same as
// PortableSettingsFiles, whose base file unit replaces with MoveFileExW and
// write-through there.
SettingsFiles& Win32SettingsFiles();

}  // namespace korv
