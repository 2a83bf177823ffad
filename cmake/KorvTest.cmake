# korv_test(NAME src... [LIBS lib...] [WINE_ONLY] [NATIVE_ONLY] [TIMEOUT s])
# A GoogleTest executable. In the win32 build it runs under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR (cmake/wine-run), on an Xvfb and in a Wine
# prefix of its own, so that test programs run side by side.
if(KORV_WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(KORV_GTEST gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(KORV_GTEST GTest::gtest GTest::gtest_main)
endif()

# The environment of a Wine test NAME: its own prefix, copied from a
# template that the first test to need it makes.
set(KORV_WINE_PREFIXES ${CMAKE_BINARY_DIR}/wineprefixes)
function(korv_wine_environment out name timeout)
  set(${out} "KORV_WINE_TIMEOUT=${timeout}" "WINEPREFIX=${KORV_WINE_PREFIXES}/${name}"
    "KORV_WINE_TEMPLATE=${KORV_WINE_PREFIXES}/template" PARENT_SCOPE)
endfunction()

function(korv_test name)
  cmake_parse_arguments(KT "WINE_ONLY;NATIVE_ONLY" "TIMEOUT" "LIBS" ${ARGN})
  if(KT_WINE_ONLY AND NOT KORV_WIN32)
    return()
  endif()
  if(KT_NATIVE_ONLY AND KORV_WIN32)
    return()
  endif()
  add_executable(${name} ${KT_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${KT_LIBS} ${KORV_GTEST})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT KT_TIMEOUT)
    set(KT_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${KT_TIMEOUT})
  if(KORV_WIN32)
    korv_wine_environment(_env ${name} ${KT_TIMEOUT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}")
  endif()
endfunction()
