# korvtool: the command-line recording tool, native and as a Windows console
# program. Its portable part is a library so that tests and benchmarks share it.
add_library(korvtool_lib STATIC
  korvtool/BmpDecoder.cpp
  korvtool/FrameComposer.cpp
  korvtool/PictureScale.cpp
  korvtool/PngWriter.cpp
  korvtool/RecordingInfo.cpp
  korvtool/Repair.cpp
  korvtool/Tool.cpp)
target_link_libraries(korvtool_lib PUBLIC korv_core)
if(KORV_WIN32)
  target_sources(korvtool_lib PRIVATE korvtool/GdiPlusPictureDecoder_win.cpp korvtool/ProcessPipe_win.cpp)
  target_link_libraries(korvtool_lib PUBLIC korv_win)
  # A console program; it carries the player so that `repair` needs no --player.
  add_executable(korvtool korvtool/korvtool_main_win.cpp)
  target_link_libraries(korvtool PRIVATE korv_player_image)
else()
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  target_sources(korvtool_lib PRIVATE korvtool/LibPictureDecoder.cpp korvtool/ProcessPipe_posix.cpp)
  target_link_libraries(korvtool_lib PUBLIC PNG::PNG JPEG::JPEG)
  add_executable(korvtool korvtool/korvtool_main.cpp)
endif()
target_link_libraries(korvtool PRIVATE korvtool_lib)

# Shared by the tests, the fuzz run and the benchmark.
add_library(korvtool_testing STATIC korvtool/TestRecordings.cpp)
target_link_libraries(korvtool_testing PUBLIC korvtool_lib)
korv_test(korvtool_tests korvtool/Tool_test.cpp LIBS korvtool_testing)
if(KORV_WIN32)
  target_link_libraries(korvtool_tests PRIVATE korv_player_image)
endif()
# The program itself starts and answers.
add_test(NAME korvtool_help COMMAND korvtool --help)
set_tests_properties(korvtool_help PROPERTIES PASS_REGULAR_EXPRESSION "usage: korvtool")
if(KORV_WIN32)
  set_tests_properties(korvtool_help PROPERTIES RUN_SERIAL TRUE
    ENVIRONMENT "KORV_WINE_TIMEOUT=120;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
endif()

# Bounded fuzz run of info and frames over mutated recordings.
add_executable(korvtool_fuzz korvtool/korvtool_fuzz.cpp)
target_link_libraries(korvtool_fuzz PRIVATE korvtool_testing)
if(KORV_WIN32)
  add_test(NAME korvtool_fuzz COMMAND korvtool_fuzz 400)
  set_tests_properties(korvtool_fuzz PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
    ENVIRONMENT "KORV_WINE_TIMEOUT=300;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
else()
  add_test(NAME korvtool_fuzz COMMAND korvtool_fuzz 3000)
  set_tests_properties(korvtool_fuzz PROPERTIES TIMEOUT 300)
endif()
