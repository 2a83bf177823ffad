#pragma once
// Resource ids, shared by the resource script and the code.
#define IDI_KORVANE 1
#define IDB_TOOLBAR 101
#define IDR_TRAY_NORMAL 201
#define IDR_TRAY_BLINK 202
#define IDR_TRAY_PAUSED 203
