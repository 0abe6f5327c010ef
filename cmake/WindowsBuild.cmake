# The parts of a Windows (mingw-w64) build that differ from the Linux one: the Windows headers in
# their Unicode form, GoogleTest built from Debian's sources with the cross compiler, the
# header-only libraries of the build machine, and the test programs run under Wine.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

set(RATIOBOOKS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (libgtest-dev)")
if(NOT EXISTS ${RATIOBOOKS_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "${RATIOBOOKS_GTEST_SOURCE} is missing; run scripts/install-deps.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${RATIOBOOKS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(lib gtest gtest_main gmock gmock_main)
  target_compile_options(${lib} PRIVATE -w) # not our code
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()

set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only/CLI11 CACHE PATH "" FORCE)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/header-only/nlohmann_json CACHE PATH "" FORCE)

# ctest runs every test program through Wine, in a Wine prefix of this build's own. Tests are
# listed when ctest runs, so building needs no Wine.
set(RATIOBOOKS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${RATIOBOOKS_WINEPREFIX})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
