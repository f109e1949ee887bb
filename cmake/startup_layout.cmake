# The layout of the fully static program for a quick start: much of a short run is
# the kernel mapping the program's pages in, one fault per window of pages touched.
#
# skewgen_startup_layout(TARGET) links TARGET, a fully static program, without the
# functions and data nothing refers to and, on x86-64, with what a run touches
# gathered first (startup_order.ld), where the linker takes the script. Its objects
# must be compiled with SKEWGEN_SECTION_FLAGS, so that functions and data can be
# dropped and placed one by one. Sets SKEWGEN_STARTUP_ORDER_LINKED in the caller's
# scope when the script is given to the linker; the configure step says why not
# otherwise, and each link says when the script it was given did not gather what it
# lists (check_startup_order.cmake).
include(CheckLinkerFlag)

set(SKEWGEN_SECTION_FLAGS -ffunction-sections -fdata-sections)
set(SKEWGEN_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/startup_order.ld)
set(SKEWGEN_STARTUP_ORDER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_startup_order.cmake)

function(skewgen_startup_layout target)
  set(SKEWGEN_STARTUP_ORDER_LINKED OFF PARENT_SCOPE)
  check_linker_flag(CXX "LINKER:--gc-sections" SKEWGEN_LINKER_GC_SECTIONS)
  if(SKEWGEN_LINKER_GC_SECTIONS)
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
  # The C library's start-up, its allocator and string functions and the program's
  # own code lie scattered over some ten windows of the image, each faulted in apart;
  # gathered, the code takes three and the constants one. The list is a profile of an
  # x86-64 run (tools/gen_startup_order.py). A linker that does not take the script
  # links without it, and an object the list does not name keeps its usual place.
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    message(STATUS "Start-up order: not used, ${SKEWGEN_STARTUP_ORDER} is a profile of x86-64")
    return()
  endif()
  check_linker_flag(CXX "LINKER:-T,${SKEWGEN_STARTUP_ORDER}" SKEWGEN_LINKER_STARTUP_ORDER)
  if(NOT SKEWGEN_LINKER_STARTUP_ORDER)
    message(WARNING "Start-up order: the linker refuses ${SKEWGEN_STARTUP_ORDER}; the program "
                    "is linked without it, and faults in more pages at start-up")
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:-T,${SKEWGEN_STARTUP_ORDER}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SKEWGEN_STARTUP_ORDER})
  set(SKEWGEN_STARTUP_ORDER_LINKED ON PARENT_SCOPE)
  # A pattern that matches nothing is no error to the linker: each link checks that
  # the script gathered what it lists.
  if(CMAKE_READELF AND CMAKE_NM)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DREADELF=${CMAKE_READELF}
              -DNM=${CMAKE_NM} -DSCRIPT=${SKEWGEN_STARTUP_ORDER} -P ${SKEWGEN_STARTUP_ORDER_CHECK}
      VERBATIM)
  else()
    message(STATUS "Start-up order: no readelf and nm, so no link checks that it is in effect")
  endif()
endfunction()
