# The end-to-end scenario: a driver that runs the real recorder, player and a
# scripted workload as separate processes under Wine.
if(KORV_WIN32)
  add_executable(korv_e2e_workload WIN32 Workload_win.cpp)
  target_include_directories(korv_e2e_workload PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(korv_e2e_workload PRIVATE user32 gdi32 shell32)
  target_link_options(korv_e2e_workload PRIVATE -municode)

  korv_test(e2e_scenario_tests Scenario_win_test.cpp Driver_win.cpp LIBS korv_win WINE_ONLY TIMEOUT 600)
  target_compile_definitions(e2e_scenario_tests PRIVATE
    KORVANE_EXE="$<TARGET_FILE:korvane>" WORKLOAD_EXE="$<TARGET_FILE:korv_e2e_workload>")
  add_dependencies(e2e_scenario_tests korvane korvplay korv_e2e_workload)
endif()
