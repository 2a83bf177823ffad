if(NOT KORV_WIN32)
  add_executable(BuildRecordingFile_bench BuildRecordingFile_bench.cpp)
  target_link_libraries(BuildRecordingFile_bench PRIVATE korv_core)
endif()
