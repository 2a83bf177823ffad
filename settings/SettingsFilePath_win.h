#pragma once
#include <filesystem>

namespace korv {

// The Windows directory as the system reports it, a backslash when it lacks
// one, then "korv.ini". Built anew at every call.
std::filesystem::path SettingsFilePath();

}  // namespace korv
