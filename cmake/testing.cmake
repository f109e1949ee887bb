# GoogleTest for the tests, and what a build for another machine changes in how they
# run. Included where the tests are defined, before them.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest is missing: apt-get install libgtest-dev (or configure "
                        "with -DSKEWGEN_TESTS=OFF to build without the tests)")
  endif()
  return()
endif()

# The installed libgtest-dev is built for this machine, not the target: a cross build
# compiles GoogleTest from its sources (Debian's googletest package) with the same
# compiler as everything else.
set(SKEWGEN_GTEST_SOURCE_DIR /usr/src/googletest
    CACHE PATH "GoogleTest's sources, built in a cross build")
if(NOT EXISTS ${SKEWGEN_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${SKEWGEN_GTEST_SOURCE_DIR}: install googletest "
                      "or set SKEWGEN_GTEST_SOURCE_DIR")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "Build googlemock with GoogleTest")
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the program")
add_subdirectory(${SKEWGEN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Building the tests runs them to list their cases: that needs the emulator.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "the tests of a cross build run under an emulator: set "
                      "CMAKE_CROSSCOMPILING_EMULATOR (qemu-user), or SKEWGEN_TESTS=OFF")
endif()
# ctest runs each test program through the emulator, but the end-to-end tests start
# the program themselves: they put the emulator in front of it (SKEWGEN_TEST_WRAPPER).
# Their cases are known only to ctest, from the files that the discovery writes; this
# file, added at the end of the directory, comes after those and sets their
# environment.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " SKEWGEN_EMULATOR_COMMAND)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/emulated_e2e_tests.cmake CONTENT [[
if(skewgen_e2e_tests_TESTS)
  set_tests_properties(${skewgen_e2e_tests_TESTS} PROPERTIES
                       ENVIRONMENT "SKEWGEN_TEST_WRAPPER=@SKEWGEN_EMULATOR_COMMAND@")
endif()
]] @ONLY)
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_BINARY_DIR}/emulated_e2e_tests.cmake)
# These run the program as a command of this machine (the documents' examples) or check
# an install tree and a package made for it: not run here.
cmake_language(DEFER CALL set_tests_properties readme_examples install_tree debian_package
               PROPERTIES DISABLED ON)
