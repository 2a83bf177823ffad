if(KORV_WIN32)
  # Executables that link these also link korv_player_image after korv_win.
  target_sources(korv_win PRIVATE RecordingControl_win.cpp FinishedPrompt_win.cpp OpenRecording_win.cpp)
endif()

if(KORV_WIN32)
  korv_test(recording_control_tests tests/RecordingControl_test.cpp ${CMAKE_SOURCE_DIR}/app/res/korvane.rc
    LIBS korv_win korv_player_image WINE_ONLY TIMEOUT 600)
  target_include_directories(recording_control_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/res)
  add_dependencies(recording_control_tests korvplay)
  # A small screen keeps every full-screen key frame cheap.
  set_property(TEST recording_control_tests APPEND PROPERTY ENVIRONMENT "KORV_SCREEN=800x600x24")
endif()
