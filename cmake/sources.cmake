# What ships in libskewgen is SKEWGEN_ENGINE_SOURCES alone: the draw engine behind
# include/skewgen/skewgen.h (the seed's skew map in encode.cpp, the corpus row and its
# draws in randomgenerator/corpus_row.cpp, the public API and the engine's streams in
# randomgenerator/skewgen.cpp, the engine's state as text in engine_stream.cpp). None
# of it knows the command line or its line of texts; only what skewgen.h marks
# SKEWGEN_EXPORT is exported from the shared library
# (cmake/exports.map). SKEWGEN_CORE_SOURCES is the program's side, everything else but
# main: the run, the generator's records, the line's texts (row_texts.cpp), the
# options and the OS; it is linked into the program and the tests, never installed.
#
# Both lists are absolute paths; with them come the build's platform choices. The
# program's build and the fuzz build (a project of its own) both include this.
get_filename_component(SKEWGEN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(SKEWGEN_ENGINE_SOURCES
  encode.cpp
  randomgenerator/corpus_row.cpp
  randomgenerator/distributions.cpp
  randomgenerator/engine_stream.cpp
  randomgenerator/key_scramble.cpp
  randomgenerator/power_law.cpp
  randomgenerator/skewgen.cpp
  randomgenerator/zipf.cpp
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
