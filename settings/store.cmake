# Settings store, presets and hotkeys.
target_sources(korv_core PRIVATE IniText.cpp SettingsStore.cpp Presets.cpp HotkeyRegistry.cpp)
if(KORV_WIN32)
  target_sources(korv_win PRIVATE SettingsFilePath_win.cpp SettingsFiles_win.cpp HotkeyTimer_win.cpp)
endif()

korv_test(settings_store_tests IniText_test.cpp SettingsStore_test.cpp Presets_test.cpp
  HotkeyRegistry_test.cpp)
korv_test(settings_store_win_tests IniTextProfile_win_test.cpp SettingsSave_win_test.cpp
  LIBS korv_win WINE_ONLY)
korv_test(hotkey_timer_win_tests HotkeyTimer_win_test.cpp LIBS korv_win WINE_ONLY TIMEOUT 120)

if(KORV_WIN32 AND TARGET settings_store_win_tests)
  # The profile calls convert names with the ANSI code page; run them as on a
  # Chinese system (936). glibc needs the zh_CN locale for Wine to pick it up:
  # build it into the tree when the system has none.
  find_program(KORV_LOCALEDEF localedef)
  if(KORV_LOCALEDEF)
    set(_korv_locale_dir ${CMAKE_BINARY_DIR}/locale)
    add_custom_command(OUTPUT ${_korv_locale_dir}/zh_CN.UTF-8/LC_CTYPE
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_korv_locale_dir}
      COMMAND ${KORV_LOCALEDEF} -i zh_CN -f UTF-8 ${_korv_locale_dir}/zh_CN.UTF-8 || true
      VERBATIM)
    add_custom_target(korv_zh_locale DEPENDS ${_korv_locale_dir}/zh_CN.UTF-8/LC_CTYPE)
    add_dependencies(settings_store_win_tests korv_zh_locale)
    set_property(TEST settings_store_win_tests APPEND PROPERTY ENVIRONMENT
      "LOCPATH=${_korv_locale_dir}" "LC_ALL=zh_CN.UTF-8")
  endif()
endif()
