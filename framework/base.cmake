if(KORV_WIN32)
  target_sources(korv_win PRIVATE MessageBox_win.cpp GdiPlusApi_win.cpp)
endif()
