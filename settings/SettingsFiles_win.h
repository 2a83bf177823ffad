#pragma once
#include "settings/SettingsStore.h"

namespace korv {

// Win32 file access for the settings store: the temporary file is flushed to
// disk before MoveFileExW puts it in place with write-through.
SettingsFiles& Win32SettingsFiles();

}  // namespace korv
