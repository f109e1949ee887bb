# The layout of the fully static program for a quick start: much of a short run is
# the kernel mapping the program's pages in, one fault per window of pages touched.
#
# skewgen_startup_layout(TARGET) links TARGET, a fully static program, without the
# functions and data nothing refers to, and with its code, read-only data and ELF
# headers in one segment rather than three, where the linker takes these options.
# Its objects must be compiled with SKEWGEN_SECTION_FLAGS, so that functions and
# data can be dropped one by one.
include(CheckLinkerFlag)

set(SKEWGEN_SECTION_FLAGS -ffunction-sections -fdata-sections)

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
endfunction()
