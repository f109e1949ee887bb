# What a configure went without: the Debian packages it looked for and did not find,
# each of which leaves a part of the build or of its tests out. They are listed, one a
# line, in missing-packages in the build tree, which the Makefile reads: while it is
# not empty, each make configures again, and finds a package installed since. A
# configure that stops with an error leaves a line in it too, so that the next make
# tries again rather than building what was never generated.
set(SKEWGEN_MISSING_PACKAGES_FILE ${CMAKE_BINARY_DIR}/missing-packages)
file(WRITE ${SKEWGEN_MISSING_PACKAGES_FILE} "(the configure step did not finish)\n")
set_property(GLOBAL PROPERTY SKEWGEN_MISSING_PACKAGES)

# skewgen_missing_package(PACKAGE...): notes Debian packages that were looked for and
# not found.
function(skewgen_missing_package)
  set_property(GLOBAL APPEND PROPERTY SKEWGEN_MISSING_PACKAGES ${ARGN})
endfunction()

function(skewgen_write_missing_packages)
  get_property(missing GLOBAL PROPERTY SKEWGEN_MISSING_PACKAGES)
  list(REMOVE_DUPLICATES missing)
  list(SORT missing)
  set(text)
  if(missing)
    list(JOIN missing "\n" text)
    string(APPEND text "\n")
    list(JOIN missing " " missing)
    message(STATUS "Not found: ${missing} (apt-get install ${missing}); the next make "
                   "configures again and finds what was installed since")
  endif()
  file(WRITE ${SKEWGEN_MISSING_PACKAGES_FILE} "${text}")
endfunction()
# Once the whole tree has been configured without an error.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL skewgen_write_missing_packages)
