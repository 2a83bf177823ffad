# Settings window: portable form logic in the core, the window in korv_win.
target_sources(korv_core PRIVATE SettingsForm.cpp)
korv_test(settings_form_tests SettingsForm_test.cpp)
if(KORV_WIN32)
  target_sources(korv_win PRIVATE SettingsWindow_win.cpp)
  korv_test(settings_window_tests SettingsWindow_test_win.cpp LIBS korv_win WINE_ONLY TIMEOUT 300)
endif()
