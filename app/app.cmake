target_sources(korv_core PRIVATE Globals.cpp ViewScrolling.cpp)
korv_test(app_scrolling_tests ViewScrolling_test.cpp)

if(KORV_WIN32)
  # The app code sits in the Win32 layer, so that the parts it calls (and
  # that call it) link in one library; the executable is a thin wWinMain.
  target_sources(korv_win PRIVATE
    AboutWindow_win.cpp
    Commands_win.cpp
    MainWindow_win.cpp
    Startup_win.cpp)
  set_property(SOURCE res/korvane.rc APPEND PROPERTY OBJECT_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/res/korvane.ico ${CMAKE_CURRENT_SOURCE_DIR}/res/toolbar.bmp
    ${CMAKE_CURRENT_SOURCE_DIR}/res/tray_normal.ico ${CMAKE_CURRENT_SOURCE_DIR}/res/tray_blink.ico
    ${CMAKE_CURRENT_SOURCE_DIR}/res/tray_paused.ico ${CMAKE_CURRENT_SOURCE_DIR}/res/korvane.manifest)

  add_executable(korvane WIN32 WinMain_win.cpp res/korvane.rc)
  target_link_libraries(korvane PRIVATE korv_win korv_player_image)
  target_link_options(korvane PRIVATE -municode)
  target_include_directories(korvane PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/res)

  korv_test(app_window_tests tests/MainWindow_test.cpp res/korvane.rc LIBS korv_win korv_player_image WINE_ONLY TIMEOUT 400)
  target_include_directories(app_window_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/res)
  korv_test(app_startup_tests tests/Startup_test.cpp res/korvane.rc LIBS korv_win korv_player_image WINE_ONLY TIMEOUT 400)
  target_include_directories(app_startup_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/res)
  target_compile_definitions(app_startup_tests PRIVATE KORVANE_EXE="$<TARGET_FILE:korvane>")
  add_dependencies(app_startup_tests korvane)
endif()
