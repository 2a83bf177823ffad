# The picture decoders under the sanitizers (the libraries themselves are
# Debian's, uninstrumented). Built like formats.cmake's targets.
if(KORV_FUZZ)
  set(_korv_picture_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  add_executable(fuzz_picture fuzz_picture.cpp
    ${CMAKE_SOURCE_DIR}/codec/DecodedPicture.cpp
    ${CMAKE_SOURCE_DIR}/codec/JpegDecoder.cpp
    ${CMAKE_SOURCE_DIR}/codec/PngDecoder.cpp)
  target_include_directories(fuzz_picture PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(fuzz_picture PRIVATE ${_korv_picture_fuzz_flags} -g -O1)
  target_link_options(fuzz_picture PRIVATE ${_korv_picture_fuzz_flags})
  target_link_libraries(fuzz_picture PRIVATE korv::jpeg korv::png)
endif()
