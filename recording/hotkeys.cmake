if(KORV_WIN32)
  korv_test(recording_hotkeys_tests tests/RecordingHotkeys_test.cpp ${CMAKE_SOURCE_DIR}/app/res/korvane.rc
    LIBS korv_win korv_player_image WINE_ONLY TIMEOUT 300)
  target_include_directories(recording_hotkeys_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/res)
  add_dependencies(recording_hotkeys_tests korvplay)
  # A small screen keeps every full-screen key frame cheap.
  set_property(TEST recording_hotkeys_tests APPEND PROPERTY ENVIRONMENT "KORV_SCREEN=800x600x24")
endif()
