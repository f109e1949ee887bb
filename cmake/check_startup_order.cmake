# Run after the fully static program is linked with startup_order.ld: warns where the
# script is not in effect, which the linker does not report. The script gathers the
# code of a run with no options into .text.hot_start; if that section is missing or
# does not hold the program's main, the C library's start-up and its allocator, the
# script's patterns no longer match the objects they name (after a toolchain upgrade,
# or objects renamed), and the start-up faults in more pages than it should.
#   cmake -DPROGRAM=... -DREADELF=... -DNM=... -DSCRIPT=... -P check_startup_order.cmake
set(regenerate "regenerate it with tools/gen_startup_order.py (see its usage)")

execute_process(COMMAND ${READELF} -SW ${PROGRAM} OUTPUT_VARIABLE sections
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(WARNING "Start-up order: cannot read the sections of ${PROGRAM}")
  return()
endif()
# "[ 8] .text.hot_start PROGBITS 0000000000405840 005840 02a1dd ..."
if(NOT sections MATCHES "\\.text\\.hot_start +[A-Z_]+ +([0-9a-f]+) +[0-9a-f]+ +([0-9a-f]+)")
  message(WARNING "Start-up order: ${PROGRAM} has no .text.hot_start, so ${SCRIPT} is not in "
                  "effect")
  return()
endif()
math(EXPR hot_first "0x${CMAKE_MATCH_1}")
math(EXPR hot_end "0x${CMAKE_MATCH_1} + 0x${CMAKE_MATCH_2}")

execute_process(COMMAND ${NM} -P --defined-only ${PROGRAM} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(WARNING "Start-up order: cannot read the symbols of ${PROGRAM}")
  return()
endif()
set(outside)
foreach(symbol main __libc_start_main malloc)
  # "main T 0000000000405a10 000000000000005b"
  if(symbols MATCHES "(^|\n)${symbol} [TtWw] ([0-9a-f]+)")
    math(EXPR address "0x${CMAKE_MATCH_2}")
    if(address LESS hot_first OR NOT address LESS hot_end)
      list(APPEND outside ${symbol})
    endif()
  else()
    list(APPEND outside ${symbol})
  endif()
endforeach()
if(outside)
  list(JOIN outside ", " outside)
  message(WARNING "Start-up order: ${SCRIPT} did not gather ${outside} into .text.hot_start: "
                  "its patterns no longer match the objects linked; ${regenerate}")
endif()
