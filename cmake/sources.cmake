# The sources of the draw engine, which the library is made of, and of the program's
# core library, everything else but main, as absolute paths,
# and the build's platform choices: the program's build and the fuzz build (a project
# of its own) both include this.
get_filename_component(SKEWGEN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(SKEWGEN_ENGINE_SOURCES
  encode.cpp
  randomgenerator/corpus_row.cpp
  randomgenerator/distributions.cpp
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
