# Screenshot saving: BMP file assembly in the core, capture and saving in korv_win.
target_sources(korv_core PRIVATE BmpFile.cpp)
korv_test(screenshot_bmp_tests BmpFile_test.cpp)
if(KORV_WIN32)
  target_sources(korv_win PRIVATE Screenshot_win.cpp CanvasPrint_win.cpp)
  korv_test(screenshot_tests Screenshot_test_win.cpp LIBS korv_win WINE_ONLY TIMEOUT 300)
endif()
