# cmake -DIMAGE=korvplay.exe [-DOUTPUT=PlayerImageData.cpp] -P EmbedPlayerImage.cmake
# Fails when the image holds the container or the field separator: a
# recording made from such a player would not split into its pieces. With
# OUTPUT, writes a source that defines the image's exact bytes.
if(NOT DEFINED IMAGE OR NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "player image not found: ${IMAGE}")
endif()
file(READ "${IMAGE}" hex HEX)
string(LENGTH "${hex}" hexLength)
if(hexLength EQUAL 0)
  message(FATAL_ERROR "player image is empty: ${IMAGE}")
endif()
math(EXPR size "${hexLength} / 2")

# One "0xHH," token per byte: "0x" starts only a token, so every match below
# falls on a byte boundary.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")

# "(*^__^*) " then the digit, then two GBK "……" pairs (A1 AD).
set(prefix "0x28,0x2a,0x5e,0x5f,0x5f,0x5e,0x2a,0x29,0x20,")
set(suffix "0xa1,0xad,0xa1,0xad,")
foreach(pair "ContainerSeparator;0x33," "FieldSeparator;0x31,")
  list(GET pair 0 name)
  list(GET pair 1 digit)
  string(FIND "${bytes}" "${prefix}${digit}${suffix}" at)
  if(NOT at EQUAL -1)
    math(EXPR offset "${at} / 5")
    # The finding comes first: CMake wraps long error lines, and a path
    # of any length must not split it.
    message(FATAL_ERROR "${name} at byte ${offset} of the player image ${IMAGE}")
  endif()
endforeach()
message(STATUS "player image ${IMAGE}: ${size} bytes, no separator")

if(DEFINED OUTPUT)
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  set(text "// Generated from the built player; do not edit.\n#include <cstddef>\n\nnamespace korv {\n")
  string(APPEND text "extern const unsigned char kPlayerImageData[] = {\n${bytes}\n};\n")
  string(APPEND text "extern const std::size_t kPlayerImageSize = ${size};\n}  // namespace korv\n")
  file(WRITE "${OUTPUT}.tmp" "${text}")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
endif()
