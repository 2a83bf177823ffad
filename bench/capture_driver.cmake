if(KORV_WIN32)
  # Driven by bench/capture_bench.sh; not a test.
  add_executable(CaptureBenchDriver CaptureBenchDriver_win.cpp ${CMAKE_SOURCE_DIR}/e2e/Driver_win.cpp)
  target_link_libraries(CaptureBenchDriver PRIVATE korv_win korv_core)
  target_link_options(CaptureBenchDriver PRIVATE -mconsole)
  add_dependencies(CaptureBenchDriver korvane)
endif()
