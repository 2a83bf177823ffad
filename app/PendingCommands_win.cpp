// Operations whose work is not built yet. Each does nothing, so that its
// command can be wired everywhere already; delete a stub here when its
// operation lands.
#include "app/Commands.h"

namespace korv {

void OpenSettingsWindow() {}
void SaveScreenshot() {}

}  // namespace korv
