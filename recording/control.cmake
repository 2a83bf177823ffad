if(KORV_WIN32)
  # Executables that link these also link korv_player_image after korv_win.
  target_sources(korv_win PRIVATE RecordingControl_win.cpp FinishedPrompt_win.cpp OpenRecording_win.cpp)

  # A test that drives the real main window and writes recordings with the
  # embedded player.
  function(korv_recorder_test name source timeout)
    korv_test(${name} ${source} ${CMAKE_SOURCE_DIR}/app/res/korvane.rc
      LIBS korv_win korv_player_image WINE_ONLY TIMEOUT ${timeout})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/app/res)
    add_dependencies(${name} korvplay)
    # A small screen keeps every full-screen key frame cheap.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "KORV_SCREEN=800x600x24")
  endfunction()

  korv_recorder_test(recording_control_tests tests/RecordingControl_test.cpp 600)
endif()
