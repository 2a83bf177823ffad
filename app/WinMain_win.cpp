/*
 * Hands the process entry straight to StartupRoutine, returning its exit code.
 */
#include <windows.h>

#include "app/Startup_win.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return korv::StartupRoutine(); }
