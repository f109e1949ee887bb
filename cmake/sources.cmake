# The sources of the program's core library, everything but main, as absolute paths:
# the program's build and the fuzz build (a project of its own) both include this.
get_filename_component(SKEWGEN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(SKEWGEN_CORE_SOURCES
  encode.cpp
  run.cpp
  platform/decimal.cpp
  platform/duration_text.cpp
  platform/flags.cpp
  platform/memory_limit.cpp
  platform/output.cpp
  platform/parse_int.cpp
  platform/quote.cpp
  randomgenerator/randomgenerator_tuppleint.cpp
  tuppleformater/tupplewriter.cpp
)
list(TRANSFORM SKEWGEN_CORE_SOURCES PREPEND ${SKEWGEN_SOURCE_ROOT}/)
