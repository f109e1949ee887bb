# What ships in libskewgen is SKEWGEN_ENGINE_SOURCES alone: the library of lib/
# behind include/skewgen/ (lib/engine/, the random engine and its streams; lib/skew/,
# skews and their rows and guides; lib/distributions/, the key distributions), and the
# seed's skew map in encode.cpp, which the command line shares. None of it knows the
# command line or its line of texts; only what the public headers mark SKEWGEN_EXPORT
# is exported from the shared library (cmake/exports.map). SKEWGEN_CORE_SOURCES is the
# program's side, everything else but main: the run, the generator's records, the
# line's texts (randomgenerator/), the options and the OS; it is linked into the
# program and the tests, never installed.
#
# Both lists are absolute paths; with them come the build's platform choices. The
# program's build and the fuzz build (a project of its own) both include this.
get_filename_component(SKEWGEN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(SKEWGEN_ENGINE_SOURCES
  encode.cpp
  lib/distributions/distributions.cpp
  lib/distributions/growing_keys.cpp
  lib/distributions/histogram.cpp
  lib/distributions/key_scramble.cpp
  lib/distributions/power_law.cpp
  lib/distributions/zipf.cpp
  lib/engine/engine.cpp
  lib/engine/engine_stream.cpp
  lib/skew/corpus_row.cpp
  lib/skew/skew.cpp
)
list(TRANSFORM SKEWGEN_ENGINE_SOURCES PREPEND ${SKEWGEN_SOURCE_ROOT}/)
set(SKEWGEN_CORE_SOURCES
  run.cpp
  platform/entropy.cpp
  platform/memory_limit.cpp
  platform/output.cpp
  randomgenerator/randomgenerator_tuppleint.cpp
  randomgenerator/row_texts.cpp
  util/decimal.cpp
  util/duration_text.cpp
  util/flags.cpp
  util/parse_int.cpp
  util/quote.cpp
)
list(TRANSFORM SKEWGEN_CORE_SOURCES PREPEND ${SKEWGEN_SOURCE_ROOT}/)

# The write system call made in line (platform/output.h) is written for x86-64 Linux
# with the 64-bit ABI; everywhere else the writes go through the C library.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SKEWGEN_DIRECT_WRITE_DEFAULT ON)
else()
  set(SKEWGEN_DIRECT_WRITE_DEFAULT OFF)
endif()
option(SKEWGEN_DIRECT_WRITE "Make the write system call in line (x86-64 Linux only)"
       ${SKEWGEN_DIRECT_WRITE_DEFAULT})
if(SKEWGEN_DIRECT_WRITE)
  add_compile_definitions(SKEWGEN_DIRECT_WRITE=1)
endif()
