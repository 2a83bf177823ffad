if(KORV_WIN32)
  korv_recorder_test(recording_hotkeys_tests tests/RecordingHotkeys_test.cpp 300)
endif()
