# skewgen-keys' sources but main, as absolute paths: for the program and its tests
# (cmake/keys.cmake) and for the fuzz build (a project of its own).
get_filename_component(SKEWGEN_KEYS_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(SKEWGEN_KEYS_SOURCES
  keys/dataset.cpp
  keys/format.cpp
  keys/generate.cpp
  keys/map_file.cpp
  keys/number.cpp
  keys/options.cpp
  keys/output.cpp
  keys/progress.cpp
  keys/run.cpp
  keys/source.cpp
  keys/truth.cpp
)
list(TRANSFORM SKEWGEN_KEYS_SOURCES PREPEND ${SKEWGEN_KEYS_ROOT}/)
