if(KORV_WIN32)
  # Executables that link these also link korv_player_image after korv_win.
  target_sources(korv_win PRIVATE RecordingControl_win.cpp FinishedPrompt_win.cpp OpenRecording_win.cpp)
endif()
