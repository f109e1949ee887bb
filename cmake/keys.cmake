# skewgen-keys (keys/): a program on the library's public API alone, its options read
# by CLI11 (Debian's libcli11-dev, header-only). Where CLI11 is not found, the program
# and its tests are left out and the package is named as missing. Sets
# SKEWGEN_KEYS_BUILT.
find_package(CLI11 CONFIG QUIET)
set(SKEWGEN_KEYS_BUILT OFF)
if(NOT CLI11_FOUND)
  skewgen_missing_package(libcli11-dev)
  return()
endif()
set(SKEWGEN_KEYS_BUILT ON)
find_package(Threads REQUIRED)

include(cmake/keys_sources.cmake)
add_library(skewgen_keys_core STATIC ${SKEWGEN_KEYS_SOURCES})
target_include_directories(skewgen_keys_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The static library whatever the build makes, as for skewgen: the program's package
# carries no libskewgen.so, and an install need not find one.
target_link_libraries(skewgen_keys_core PUBLIC ${SKEWGEN_STATIC_LIBRARY} CLI11::CLI11
                      Threads::Threads)

add_executable(skewgen-keys keys/main.cpp)
target_link_libraries(skewgen-keys PRIVATE skewgen_keys_core)

if(SKEWGEN_TESTS)
  add_executable(skewgen_keys_tests
    keys/dataset_test.cpp
    keys/format_test.cpp
    keys/generate_test.cpp
    keys/map_file_test.cpp
    keys/number_test.cpp
    keys/options_test.cpp
    keys/truth_test.cpp
  )
  target_link_libraries(skewgen_keys_tests PRIVATE skewgen_keys_core GTest::gtest_main)
  gtest_discover_tests(skewgen_keys_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

  # End-to-end: runs the built program and checks its streams, files and exit status.
  # numpy, where the build's Python has it, reads the .npy files back.
  set(SKEWGEN_KEYS_PYTHON "")
  if(Python3_Interpreter_FOUND)
    set(SKEWGEN_KEYS_PYTHON ${Python3_EXECUTABLE})
  endif()
  add_executable(skewgen_keys_e2e_tests tests/skewgen_keys_test.cpp)
  target_link_libraries(skewgen_keys_e2e_tests PRIVATE GTest::gtest_main)
  target_include_directories(skewgen_keys_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(skewgen_keys_e2e_tests PRIVATE
    SKEWGEN_KEYS_PATH="$<TARGET_FILE:skewgen-keys>"
    SKEWGEN_KEYS_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    SKEWGEN_KEYS_PYTHON="${SKEWGEN_KEYS_PYTHON}")
  add_dependencies(skewgen_keys_e2e_tests skewgen-keys)
  gtest_discover_tests(skewgen_keys_e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endif()
