# The player: portable arithmetic in the core, the executable in the win32
# build, and the checked copy of its image that the recorder embeds.
target_sources(korv_core PRIVATE PlaybackMath.cpp)
korv_test(player_math_tests PlaybackMath_test.cpp)

# The separator check on crafted images: a separator fails the build, a
# frame separator or a half-byte-shifted lookalike does not.
set(_korv_embed ${CMAKE_CURRENT_SOURCE_DIR}/tools/EmbedPlayerImage.cmake)
foreach(_case
    "container_separator|ContainerSeparator at byte 8 of the player image"
    "field_separator_at_end|FieldSeparator at byte 4 of the player image"
    "field_cut_short|17 bytes, no separator"
    "frame_separator_only|30 bytes, no separator"
    "shifted_nibbles|17 bytes, no separator"
    "empty|player image is empty")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _name)
  list(GET _case 1 _expect)
  add_test(NAME player_image_check_${_name}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/${_name}.bin -P ${_korv_embed})
  set_tests_properties(player_image_check_${_name} PROPERTIES PASS_REGULAR_EXPRESSION "${_expect}")
endforeach()

if(KORV_WIN32)
  add_executable(korvplay WIN32 main_win.cpp Player_win.cpp korvplay.rc)
  target_link_libraries(korvplay PRIVATE korv_win)
  # Stripped: every recording carries this image.
  target_link_options(korvplay PRIVATE -municode -s -Wl,--gc-sections)

  set(_korv_image_src ${CMAKE_CURRENT_BINARY_DIR}/PlayerImageData.cpp)
  add_custom_command(OUTPUT ${_korv_image_src}
    COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:korvplay> -DOUTPUT=${_korv_image_src} -P ${_korv_embed}
    DEPENDS korvplay ${_korv_embed}
    COMMENT "Checking and embedding the player image"
    VERBATIM)
  add_library(korv_player_image STATIC PlayerImage.cpp ${_korv_image_src})
  target_include_directories(korv_player_image PUBLIC ${CMAKE_SOURCE_DIR})

  korv_test(player_tests tests/Player_win_test.cpp tests/PlayerDriver_win.cpp
    LIBS korv_player_image korv_win WINE_ONLY TIMEOUT 900)
  add_dependencies(player_tests korvplay)
endif()
