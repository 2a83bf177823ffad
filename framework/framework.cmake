if(KORV_WIN32)
  target_sources(korv_win PRIVATE
    Controls_win.cpp
    FileDialog_win.cpp
    GdiPlusApi_win.cpp
    Menu_win.cpp
    MessageBox_win.cpp
    ModalWindow_win.cpp
    ScrollBar_win.cpp
    Toolbar_win.cpp
    TrayIcon_win.cpp
    Window_win.cpp)
endif()

korv_test(framework_tests tests/Framework_test.cpp LIBS korv_win WINE_ONLY TIMEOUT 120)
