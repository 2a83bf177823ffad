target_sources(korv_core PRIVATE ChangeDetector.cpp CursorRegions.cpp SeparatorScan.cpp)
if(KORV_WIN32)
  target_sources(korv_win PRIVATE CaptureEngine_win.cpp)
endif()
