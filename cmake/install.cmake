# Install rules and packaging: the program, its manual page and its completions for
# bash, zsh and fish under the usual directories, and a Debian package
# (`cpack -G DEB`) of the same files.
include(GNUInstallDirs)

install(TARGETS skewgen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/doc/skewgen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Each shell loads a command's completion on first use from a file named after it,
# in a directory meant for completions that come with the command.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME skewgen)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/_skewgen
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/completion/skewgen.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME skewgen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "skewgen developers")
set(CPACK_PACKAGE_CONTACT "skewgen developers <skewgen@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "synthetic numeric data sets with a controlled skew")
set(CPACK_PACKAGE_DESCRIPTION
    "skewgen writes comma-separated lines of integer values drawn from a corpus in \
which a few values, chosen by a seed, occur more often than the rest. It feeds tests \
and benchmarks of systems that must cope with skewed keys.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# dpkg-shlibdeps (from dpkg-dev) works out the exact library versions; without it,
# name the two libraries the program links.
find_program(SKEWGEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SKEWGEN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
include(CPack)

if(SKEWGEN_TESTS)
  # Installs into a private directory and checks the installed tree.
  add_test(NAME install_tree
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(install_tree PROPERTIES ENVIRONMENT "CMAKE=${CMAKE_COMMAND}")
endif()
