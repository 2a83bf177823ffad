# zlib as ZLIB::ZLIB, the picture codec libraries as korv::jpeg, korv::png
# and korv::deflate, the video export's encoders as korv::openh264 and
# korv::gif. Native: Debian's zlib1g-dev, libjpeg62-turbo-dev, libpng-dev,
# libdeflate-dev, libopenh264-dev and libgif-dev.
# Win32: the static libraries that scripts/setup builds from Debian's sources
# into KORV_DEPS_DIR (default: deps/win32 beside this build tree).
if(KORV_WIN32)
  get_filename_component(_korv_build_root "${CMAKE_BINARY_DIR}" DIRECTORY)
  set(KORV_DEPS_DIR "${_korv_build_root}/deps/win32" CACHE PATH
      "Prefix of the win32 codec libraries built by scripts/setup")
  foreach(_f include/zlib.h include/jpeglib.h include/png.h include/libdeflate.h lib/libz.a lib/libjpeg.a lib/libpng16.a
         lib/libdeflate.a include/wels/codec_api.h lib/libopenh264.a include/gif_lib.h lib/libgif.a)
    if(NOT EXISTS "${KORV_DEPS_DIR}/${_f}")
      message(FATAL_ERROR
        "The win32 codec libraries are missing: no ${KORV_DEPS_DIR}/${_f}. "
        "Run 'bash scripts/setup' (with the same KORV_BUILD_ROOT), or point "
        "-DKORV_DEPS_DIR at the prefix it built.")
    endif()
  endforeach()
  add_library(ZLIB::ZLIB STATIC IMPORTED)
  set_target_properties(ZLIB::ZLIB PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libz.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include")
  add_library(korv::jpeg STATIC IMPORTED)
  set_target_properties(korv::jpeg PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include"
    INTERFACE_COMPILE_DEFINITIONS KORV_LIBJPEG_STATIC)
  add_library(korv::png STATIC IMPORTED)
  set_target_properties(korv::png PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  add_library(korv::deflate STATIC IMPORTED)
  set_target_properties(korv::deflate PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libdeflate.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include")
  add_library(korv::openh264 STATIC IMPORTED)
  set_target_properties(korv::openh264 PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libopenh264.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include")
  add_library(korv::gif STATIC IMPORTED)
  set_target_properties(korv::gif PROPERTIES
    IMPORTED_LOCATION "${KORV_DEPS_DIR}/lib/libgif.a"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEPS_DIR}/include")
else()
  find_package(ZLIB REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(PNG REQUIRED)
  add_library(korv::jpeg INTERFACE IMPORTED)
  target_link_libraries(korv::jpeg INTERFACE JPEG::JPEG)
  add_library(korv::png INTERFACE IMPORTED)
  target_link_libraries(korv::png INTERFACE PNG::PNG)
  find_path(KORV_DEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(KORV_DEFLATE_LIBRARY deflate REQUIRED)
  add_library(korv::deflate UNKNOWN IMPORTED)
  set_target_properties(korv::deflate PROPERTIES
    IMPORTED_LOCATION "${KORV_DEFLATE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_DEFLATE_INCLUDE_DIR}")
  foreach(_lib openh264 gif)
    find_library(KORV_${_lib}_LIBRARY ${_lib} REQUIRED)
  endforeach()
  find_path(KORV_OPENH264_INCLUDE_DIR wels/codec_api.h REQUIRED)
  find_path(KORV_GIF_INCLUDE_DIR gif_lib.h REQUIRED)
  add_library(korv::openh264 UNKNOWN IMPORTED)
  set_target_properties(korv::openh264 PROPERTIES
    IMPORTED_LOCATION "${KORV_openh264_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_OPENH264_INCLUDE_DIR}")
  add_library(korv::gif UNKNOWN IMPORTED)
  set_target_properties(korv::gif PROPERTIES
    IMPORTED_LOCATION "${KORV_gif_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${KORV_GIF_INCLUDE_DIR}")
endif()
