if(KORV_WIN32)
  target_sources(korv_win PRIVATE SettingsCommands_win.cpp DialogCommands_win.cpp)
endif()
