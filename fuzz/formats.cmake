# libFuzzer targets for the readers of untrusted bytes. Built only in the
# clang tree that scripts/fuzz configures (-DKORV_FUZZ=ON); the sources are
# compiled into each target so that all of them carry the sanitizers.
if(KORV_FUZZ)
  set(_korv_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(_korv_fuzz_core
    ${CMAKE_SOURCE_DIR}/recording/CompressedBlock.cpp
    ${CMAKE_SOURCE_DIR}/recording/RecordingFile.cpp
    ${CMAKE_SOURCE_DIR}/recording/Separators.cpp
    ${CMAKE_SOURCE_DIR}/recording/Split.cpp
    ${CMAKE_SOURCE_DIR}/capture/FrameRecordWriter.cpp
    ${CMAKE_SOURCE_DIR}/capture/Palettes.cpp
    ${CMAKE_SOURCE_DIR}/view/FrameRecordReader.cpp)
  foreach(_t fuzz_frame_record fuzz_recording)
    add_executable(${_t} ${_t}.cpp ${_korv_fuzz_core})
    target_include_directories(${_t} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(${_t} PRIVATE ${_korv_fuzz_flags} -g -O1)
    target_link_options(${_t} PRIVATE ${_korv_fuzz_flags})
    target_link_libraries(${_t} PRIVATE ZLIB::ZLIB)
  endforeach()
endif()
