# The layout of the fully static program for a quick start: much of a short run is
# the kernel mapping the program's pages in, one fault per window of pages touched.
#
# skewgen_startup_layout(TARGET) links TARGET, a fully static program, without the
# functions and data nothing refers to, with its code, read-only data and ELF headers
# in one segment rather than three, and, on x86-64, with what a run touches gathered
# first (startup_order.ld), where the linker takes these options. Its objects must
# be compiled with SKEWGEN_SECTION_FLAGS, so that functions and data can be dropped
# and placed one by one.
include(CheckLinkerFlag)

set(SKEWGEN_SECTION_FLAGS -ffunction-sections -fdata-sections)
set(SKEWGEN_STARTUP_ORDER ${CMAKE_CURRENT_LIST_DIR}/startup_order.ld)

function(skewgen_startup_layout target)
  check_linker_flag(CXX "LINKER:--gc-sections" SKEWGEN_LINKER_GC_SECTIONS)
  if(SKEWGEN_LINKER_GC_SECTIONS)
    target_link_options(${target} PRIVATE "LINKER:--gc-sections")
  endif()
  # One read-only segment for the headers, code and constants: fewer mappings to make
  # and undo, and no window of pages faulted in twice where two segments meet. The
  # constants and headers are then executable as well, as they were before linkers
  # separated them by default.
  check_linker_flag(CXX "LINKER:-z,noseparate-code" SKEWGEN_LINKER_NOSEPARATE_CODE)
  if(SKEWGEN_LINKER_NOSEPARATE_CODE)
    target_link_options(${target} PRIVATE "LINKER:-z,noseparate-code")
  endif()
  # The C library's start-up, its allocator and string functions and the program's
  # own code lie scattered over some ten windows of the image, each faulted in apart;
  # gathered, they take three. The list is a profile of an x86-64 run
  # (tools/gen_startup_order.py). A linker that does not take the script links
  # without it, and an object the list does not name keeps its usual place.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    check_linker_flag(CXX "LINKER:-T,${SKEWGEN_STARTUP_ORDER}" SKEWGEN_LINKER_STARTUP_ORDER)
    if(SKEWGEN_LINKER_STARTUP_ORDER)
      target_link_options(${target} PRIVATE "LINKER:-T,${SKEWGEN_STARTUP_ORDER}")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SKEWGEN_STARTUP_ORDER})
    endif()
  endif()
endfunction()
