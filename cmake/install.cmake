# Install rules and packaging: the program, its manual page and its completions for
# bash, zsh and fish under the usual directories, and the same for skewgen-keys where
# it is built, the library for developers, and Debian packages of both.
#
# Five components, seven with the Python module: "runtime" (the programs and
# completions) goes everywhere;
# "manual", the plain manual page for `man -l`, and "development", the library with
# its header, CMake package and pkg-config file, only to `cmake --install`; "debian"
# only into the program's package: the manual page gzipped, the changelog, the
# copyright file and the lintian overrides; and "debian_development" only into the
# package libskewgen-dev: the library's files in Debian's own layout, with their
# changelog and copyright file. Where the Python module is built, "python" puts it
# where `cmake --install` users' python3 finds it, and "debian_python" only into the
# package python3-skewgen, in Debian's place for Python 3 modules.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Directories come out 0755 whatever the umask of the one who installs.
set(SKEWGEN_DIR_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${SKEWGEN_DIR_MODE})

install(TARGETS skewgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/skewgen.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
# Each shell loads a command's completion on first use from a file named after it,
# in a directory meant for completions that come with the command.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME skewgen COMPONENT runtime)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/_skewgen
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT runtime)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT runtime)
# skewgen-keys, where cmake/keys.cmake builds it (it needs CLI11), beside it: the
# program, its page and its completions, in the same components.
set(SKEWGEN_KEYS_STATIC OFF)
if(SKEWGEN_KEYS_BUILT)
  get_target_property(SKEWGEN_KEYS_LINK_OPTIONS skewgen-keys LINK_OPTIONS)
  if("-static" IN_LIST SKEWGEN_KEYS_LINK_OPTIONS)
    set(SKEWGEN_KEYS_STATIC ON)
  endif()
  install(TARGETS skewgen-keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/skewgen-keys.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen-keys.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME skewgen-keys COMPONENT runtime)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/_skewgen-keys
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT runtime)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen-keys.fish
          DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT runtime)
endif()

# The package's own files, made in the build tree. gzip -9n: the smallest file, and
# no name or time stamp in it, so the same sources give the same bytes.
set(SKEWGEN_DEB_DIR ${CMAKE_CURRENT_BINARY_DIR}/debian)
find_program(SKEWGEN_GZIP gzip REQUIRED)
set(SKEWGEN_DEB_GZIPPED)
set(SKEWGEN_DEB_SOURCES doc/skewgen.1 packaging/changelog)
if(SKEWGEN_KEYS_BUILT)
  list(APPEND SKEWGEN_DEB_SOURCES doc/skewgen-keys.1)
endif()
foreach(source ${SKEWGEN_DEB_SOURCES})
  get_filename_component(name ${source} NAME)
  add_custom_command(
    OUTPUT ${SKEWGEN_DEB_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${SKEWGEN_DEB_DIR}/${name}
    COMMAND ${SKEWGEN_GZIP} -9nf ${SKEWGEN_DEB_DIR}/${name}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND SKEWGEN_DEB_GZIPPED ${SKEWGEN_DEB_DIR}/${name}.gz)
endforeach()
add_custom_target(skewgen_debian_files ALL DEPENDS ${SKEWGEN_DEB_GZIPPED})

# The copyright file in Debian's machine-readable form, with the licence text of
# LICENSE: each line indented by a space, an empty line written " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE SKEWGEN_LICENSE_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in)
string(FIND "${SKEWGEN_LICENSE_TEXT}" "Permission is hereby granted" SKEWGEN_LICENSE_START)
string(SUBSTRING "${SKEWGEN_LICENSE_TEXT}" ${SKEWGEN_LICENSE_START} -1 SKEWGEN_LICENSE_TEXT)
string(STRIP "${SKEWGEN_LICENSE_TEXT}" SKEWGEN_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" SKEWGEN_LICENSE_TEXT "${SKEWGEN_LICENSE_TEXT}")
string(REPLACE "\n" "\n " SKEWGEN_LICENSE_TEXT " ${SKEWGEN_LICENSE_TEXT}")

set(CPACK_PACKAGE_NAME skewgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "skewgen developers")
set(CPACK_PACKAGE_CONTACT "skewgen developers <skewgen@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${SKEWGEN_DEB_DIR}/copyright
               @ONLY)

set(SKEWGEN_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/skewgen)
set(SKEWGEN_DEB_PROGRAMS skewgen)
set(SKEWGEN_DEB_PAGES ${SKEWGEN_DEB_DIR}/skewgen.1.gz)
if(SKEWGEN_KEYS_BUILT)
  list(APPEND SKEWGEN_DEB_PROGRAMS skewgen-keys)
  list(APPEND SKEWGEN_DEB_PAGES ${SKEWGEN_DEB_DIR}/skewgen-keys.1.gz)
endif()
install(FILES ${SKEWGEN_DEB_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${SKEWGEN_DEB_DIR}/changelog.gz ${SKEWGEN_DEB_DIR}/copyright
        DESTINATION ${SKEWGEN_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# Only a static program needs lintian's leave, and an unneeded one is noise: the
# overrides keep the line of each program in the package that is linked statically.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides SKEWGEN_OVERRIDES)
set(SKEWGEN_ANY_STATIC OFF)
foreach(program skewgen skewgen-keys)
  if(program STREQUAL "skewgen")
    set(static ${SKEWGEN_FULLY_STATIC})
  else()
    set(static ${SKEWGEN_KEYS_STATIC})
  endif()
  if(static)
    set(SKEWGEN_ANY_STATIC ON)
  else()
    string(REPLACE "skewgen: statically-linked-binary [usr/bin/${program}]\n" ""
                   SKEWGEN_OVERRIDES "${SKEWGEN_OVERRIDES}")
  endif()
endforeach()
if(SKEWGEN_ANY_STATIC)
  file(WRITE ${SKEWGEN_DEB_DIR}/lintian-overrides "${SKEWGEN_OVERRIDES}")
  install(FILES ${SKEWGEN_DEB_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME skewgen
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
# Stripped the way Debian's own tools strip, the compilers' identification
# (.comment) included.
foreach(program ${SKEWGEN_DEB_PROGRAMS})
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                  --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian EXCLUDE_FROM_ALL)
endforeach()

# The library for developers: itself, its public headers, a CMake package
# (find_package(skewgen 1 CONFIG) gives skewgen::skewgen) and a pkg-config file.
# `cmake --install` puts them under the configured library directory; the package,
# whose prefix is always /usr, under Debian's directory for the architecture, where
# pkg-config for a cross build looks as well. The package always carries the static
# library; `cmake --install` the one the build makes.
set(SKEWGEN_DEV_DIR ${CMAKE_CURRENT_BINARY_DIR}/development)
# find_package(skewgen X) takes this version for any X of its major version up to
# itself: what a (skew, seed, stream) draws holds within a major version.
write_basic_package_version_file(${SKEWGEN_DEV_DIR}/skewgenConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)

# Writes the pkg-config file `file` for the install prefix `prefix` and the library
# and include directories `libdir` and `includedir`: relative to the prefix, or
# absolute.
function(skewgen_pkg_config file prefix libdir includedir)
  set(SKEWGEN_PC_PREFIX ${prefix})
  foreach(dir libdir includedir)
    if(IS_ABSOLUTE "${${dir}}")
      set(SKEWGEN_PC_${dir} "${${dir}}")
    else()
      set(SKEWGEN_PC_${dir} "\${prefix}/${${dir}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/skewgen.pc.in ${file} @ONLY)
endfunction()
# The installed tree may be moved (`cmake --install --prefix` moves it at install
# time): the file finds the prefix from its own directory, ${pcfiledir}.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(SKEWGEN_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH SKEWGEN_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" SKEWGEN_PC_PREFIX "\${pcfiledir}/${SKEWGEN_PC_PREFIX}")
endif()
skewgen_pkg_config(${SKEWGEN_DEV_DIR}/skewgen.pc ${SKEWGEN_PC_PREFIX} ${CMAKE_INSTALL_LIBDIR}
                   ${CMAKE_INSTALL_INCLUDEDIR})
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SKEWGEN_DEB_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(SKEWGEN_DEB_LIBDIR lib)
endif()
skewgen_pkg_config(${SKEWGEN_DEB_DIR}/skewgen.pc ${CPACK_PACKAGING_INSTALL_PREFIX}
                   ${SKEWGEN_DEB_LIBDIR} include)

# Installs the library `target` with its header, CMake package and pkg-config file
# `pc_file` under the library directory `libdir`, as `component`; ARGN holds further
# options for every rule.
function(skewgen_install_development component target libdir pc_file)
  install(TARGETS ${target} EXPORT skewgen_${component}
          DESTINATION ${libdir} COMPONENT ${component} ${ARGN}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/skewgen/skewgen.h
                ${PROJECT_SOURCE_DIR}/include/skewgen/distributions.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/skewgen COMPONENT ${component} ${ARGN})
  # What the headers' inline draws need, which users do not include themselves.
  install(FILES ${PROJECT_SOURCE_DIR}/include/skewgen/internal/draw_cursor.h
                ${PROJECT_SOURCE_DIR}/include/skewgen/internal/draw_facts.h
                ${PROJECT_SOURCE_DIR}/include/skewgen/internal/drawn_ahead.h
                ${PROJECT_SOURCE_DIR}/include/skewgen/internal/pick.h
                ${PROJECT_SOURCE_DIR}/include/skewgen/internal/run_guide_view.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/skewgen/internal COMPONENT ${component} ${ARGN})
  install(EXPORT skewgen_${component} NAMESPACE skewgen:: FILE skewgenTargets.cmake
          DESTINATION ${libdir}/cmake/skewgen COMPONENT ${component} ${ARGN})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/skewgenConfig.cmake
                ${SKEWGEN_DEV_DIR}/skewgenConfigVersion.cmake
          DESTINATION ${libdir}/cmake/skewgen COMPONENT ${component} ${ARGN})
  install(FILES ${pc_file} DESTINATION ${libdir}/pkgconfig COMPONENT ${component} ${ARGN})
endfunction()
skewgen_install_development(development libskewgen ${CMAKE_INSTALL_LIBDIR}
                            ${SKEWGEN_DEV_DIR}/skewgen.pc)
skewgen_install_development(debian_development ${SKEWGEN_STATIC_LIBRARY} ${SKEWGEN_DEB_LIBDIR}
                            ${SKEWGEN_DEB_DIR}/skewgen.pc EXCLUDE_FROM_ALL)
install(FILES ${SKEWGEN_DEB_DIR}/changelog.gz ${SKEWGEN_DEB_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libskewgen-dev
        COMPONENT debian_development EXCLUDE_FROM_ALL)
# Stripped as Debian's own tools strip a static library.
install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                --remove-section=.note --enable-deterministic-archives
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SKEWGEN_DEB_LIBDIR}/libskewgen.a\"
                COMMAND_ERROR_IS_FATAL ANY)"
        COMPONENT debian_development EXCLUDE_FROM_ALL)

if(SKEWGEN_PYTHON_BUILT)
  install(TARGETS skewgen_python LIBRARY DESTINATION ${SKEWGEN_PYTHON_INSTALL_DIR}
          COMPONENT python)
  # Type stubs: beside the module, where editors look, and as the stub-only package
  # skewgen-stubs, marked by py.typed, where type checkers look for an installed one.
  function(skewgen_install_python_stubs dir component)
    install(FILES ${PROJECT_SOURCE_DIR}/python/skewgen.pyi DESTINATION ${dir}
            COMPONENT ${component} ${ARGN})
    install(FILES ${PROJECT_SOURCE_DIR}/python/skewgen.pyi DESTINATION ${dir}/skewgen-stubs
            RENAME __init__.pyi COMPONENT ${component} ${ARGN})
    install(FILES ${PROJECT_SOURCE_DIR}/python/py.typed DESTINATION ${dir}/skewgen-stubs
            COMPONENT ${component} ${ARGN})
  endfunction()
  skewgen_install_python_stubs(${SKEWGEN_PYTHON_INSTALL_DIR} python)
  # Debian's policy: an extension in /usr/lib/python3/dist-packages, its name tagged
  # with the interpreter's ABI; not executable, as Debian's tools leave a shared object.
  set(SKEWGEN_DEB_PYTHON_DIR lib/python3/dist-packages)
  install(TARGETS skewgen_python LIBRARY DESTINATION ${SKEWGEN_DEB_PYTHON_DIR}
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          COMPONENT debian_python EXCLUDE_FROM_ALL)
  skewgen_install_python_stubs(${SKEWGEN_DEB_PYTHON_DIR} debian_python EXCLUDE_FROM_ALL)
  install(FILES ${SKEWGEN_DEB_DIR}/changelog.gz ${SKEWGEN_DEB_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-skewgen
          COMPONENT debian_python EXCLUDE_FROM_ALL)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                  --remove-section=.comment --remove-section=.note
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SKEWGEN_DEB_PYTHON_DIR}/${SKEWGEN_PYTHON_MODULE_FILE}\"
                  COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT debian_python EXCLUDE_FROM_ALL)
endif()

# Two packages: skewgen, the program and its own files, and libskewgen-dev, the
# library for developers. With the Python module, a third: python3-skewgen. Neither takes the plain manual page nor the plain install
# of the library.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime debian debian_development)
if(SKEWGEN_PYTHON_BUILT)
  list(APPEND CPACK_COMPONENTS_ALL debian_python)
  set(CPACK_COMPONENT_DEBIAN_PYTHON_GROUP python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-skewgen)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SOURCE skewgen)
  # The interpreter whose ABI the module is built for, as Debian's own extensions
  # name it, and numpy of the ABI that pybind11 uses at run time.
  math(EXPR SKEWGEN_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~)"
      "python3 (<< ${Python3_VERSION_MAJOR}.${SKEWGEN_PYTHON_NEXT_MINOR})"
      "python3-numpy" "python3-numpy-abi9")
  list(JOIN CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "Python 3 module of skewed integer keys with their exact ground truth
The skewgen module makes the skews of the skewgen program for Python: a
corpus in which a few values, chosen by a seed, occur more often than the
rest, with the exact share of every value. Samplers draw from it into numpy
arrays of int64, with the GIL released, in reproducible streams: the same
skew, seed and stream give the same values as the C++ library libskewgen,
on every machine, and the streams of a seed never overlap, so that the
workers of a job, on Dask say, can each draw a stream of their own.")
endif()
set(CPACK_COMPONENT_RUNTIME_GROUP program)
set(CPACK_COMPONENT_DEBIAN_GROUP program)
set(CPACK_COMPONENT_DEBIAN_DEVELOPMENT_GROUP library)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME skewgen)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libskewgen-dev)
# Debian shows the description as it is: the summary, then lines within 80 columns.
# Each package has its own summary, so CPack's one for all (which it would put above
# every description) stays unset.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "synthetic numeric data sets with a controlled skew
skewgen writes comma-separated lines of integer values drawn from a corpus
in which a few values, chosen by a seed, occur more often than the rest.
It feeds tests and benchmarks of systems that must cope with skewed keys:
hash tables, partitioners, joins, group-bys and caches.
.
The same seed always skews the same values by the same amount, so the hot
keys are known in advance, while the draws themselves differ from run to run.")
if(SKEWGEN_KEYS_BUILT)
  string(APPEND CPACK_DEBIAN_PROGRAM_DESCRIPTION "
.
skewgen-keys writes data sets that can be made again: keys of the seed's
skew, of a map of shares, Zipf, hotspot or uniform, from a fixed seed, as
CSV, TSV, raw int64 or .npy, with the exact ground truth of the likeliest
keys. The same options give the same bytes whatever the number of threads,
and the shards of a data set, made on several machines, join into it.")
endif()
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "C++ library of skewed integer keys with their exact ground truth
libskewgen makes the skews of the skewgen program: a corpus in which a few
values, chosen by a seed, occur more often than the rest, with the exact
share of every value. Samplers draw from it in reproducible streams: the same
skew, seed and stream give the same values on every machine and in every
release of the same major version, and the streams of a seed never overlap.
.
This package holds the C++20 header, the static library, a CMake package
(find_package(skewgen)) and a pkg-config file.")
set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${SKEWGEN_DIR_MODE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libdevel)
# The library's package comes from the source package skewgen, whose changelog it
# carries; the program's has the source's name already.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SOURCE skewgen)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
if(NOT SKEWGEN_FULLY_STATIC OR SKEWGEN_KEYS_BUILT AND NOT SKEWGEN_KEYS_STATIC)
  # dpkg-shlibdeps (from dpkg-dev) works out the exact library versions; without
  # it, name the libraries a dynamic program links. A static one depends on none.
  find_program(SKEWGEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(SKEWGEN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
  else()
    skewgen_missing_package(dpkg-dev)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
  endif()
endif()
if(SKEWGEN_PYTHON_BUILT)
  # The module is always a shared object, which loads the C++ runtime.
  find_program(SKEWGEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(SKEWGEN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  else()
    skewgen_missing_package(dpkg-dev)
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ", libc6, libgcc-s1, libstdc++6")
  endif()
endif()
include(CPack)

if(SKEWGEN_TESTS)
  if(BUILD_SHARED_LIBS)
    set(SKEWGEN_SHARED 1)
  else()
    set(SKEWGEN_SHARED 0)
  endif()
  # The programs these tests build against the library take the project's warnings,
  # and its sanitizers, which an instrumented library needs.
  set(SKEWGEN_CONSUMER_FLAGS "-Wall -Wextra -Wpedantic")
  if(SKEWGEN_WERROR)
    string(APPEND SKEWGEN_CONSUMER_FLAGS " -Werror")
  endif()
  if(SKEWGEN_SANITIZE)
    string(APPEND SKEWGEN_CONSUMER_FLAGS " -fsanitize=address,undefined")
  endif()
  set(SKEWGEN_TEST_ENVIRONMENT "CMAKE=${CMAKE_COMMAND}" "CPACK=${CMAKE_CPACK_COMMAND}"
      "CC=${CMAKE_C_COMPILER}" "CXX=${CMAKE_CXX_COMPILER}" "CXXFLAGS=${SKEWGEN_CONSUMER_FLAGS}"
      "VERSION=${PROJECT_VERSION}" "SOVERSION=${SKEWGEN_SOVERSION}"
      "LIBDIR=${CMAKE_INSTALL_LIBDIR}" "SHARED=${SKEWGEN_SHARED}")
  # skewgen-keys is built where CLI11 is found; the tests check it where it is.
  if(SKEWGEN_KEYS_BUILT)
    list(APPEND SKEWGEN_TEST_ENVIRONMENT "SKEWGEN_KEYS=$<TARGET_FILE:skewgen-keys>")
  endif()
  if(SKEWGEN_PYTHON_BUILT)
    list(APPEND SKEWGEN_TEST_ENVIRONMENT "PYTHON=${Python3_EXECUTABLE}"
         "PYTHON_MODULE=${SKEWGEN_PYTHON_MODULE_FILE}" "PYTHON_SITE=${SKEWGEN_PYTHON_INSTALL_DIR}")
  endif()
  # Installs into a private directory and checks the installed tree.
  add_test(NAME install_tree
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # Builds the Debian packages into a private directory, checks them, runs the
  # program and builds against the library.
  add_test(NAME debian_package
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package_test.sh ${CMAKE_BINARY_DIR})
  # Installs the library into a private directory and builds programs against it.
  add_test(NAME library_consumer
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/library_consumer_test.sh
                   ${CMAKE_BINARY_DIR} $<TARGET_FILE:skewgen_consumer>)
  # The shared library's name and exports: a shared build's own, or one made for it.
  add_test(NAME shared_library
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/shared_library_test.sh
                   ${CMAKE_CURRENT_SOURCE_DIR} $<$<BOOL:${BUILD_SHARED_LIBS}>:$<TARGET_FILE:libskewgen>>)
  set_tests_properties(install_tree debian_package library_consumer shared_library
                       PROPERTIES ENVIRONMENT "${SKEWGEN_TEST_ENVIRONMENT}")
  # The documents' examples of skewgen-keys run it from the PATH, as they run skewgen.
  if(SKEWGEN_KEYS_BUILT AND TEST readme_examples)
    set_property(TEST readme_examples APPEND PROPERTY ENVIRONMENT
                 "SKEWGEN_KEYS=$<TARGET_FILE:skewgen-keys>")
  endif()
  # A check that cannot run for want of a program (zsh, fish, lintian, ...) makes its
  # test end with 77: a skip in the summary, not a silent pass.
  set_tests_properties(install_tree debian_package library_consumer PROPERTIES
                       SKIP_RETURN_CODE 77)
  set_tests_properties(debian_package PROPERTIES TIMEOUT 600)
  set_tests_properties(library_consumer shared_library PROPERTIES TIMEOUT 300)
endif()
