# The Debian package, built by `cpack -G DEB` in the build directory from
# what the install rules put under the prefix, with the copyright file and
# the changelog a Debian package carries.  Its dependencies come from the
# shared libraries the programs link (dpkg-shlibdeps).  The maintainer is a
# build setting; by default it is taken from DEBFULLNAME and DEBEMAIL as the
# Debian tools do, else the project's list.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(lorvik_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(lorvik_default_maintainer "Lorvik utilities maintainers <lorvik-maintainers@example.org>")
endif()
set(LORVIK_PACKAGE_MAINTAINER "${lorvik_default_maintainer}" CACHE STRING
    "the Maintainer of the Debian package: Name <address>")
if(NOT LORVIK_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "LORVIK_PACKAGE_MAINTAINER must read 'Name <user@domain>': "
                      "'${LORVIK_PACKAGE_MAINTAINER}'")
endif()

set(lorvik_debian_dir ${CMAKE_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${lorvik_debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${lorvik_debian_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${lorvik_debian_dir}/changelog.gz
  COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${LORVIK_GZIP} ${lorvik_debian_dir}/changelog ${lorvik_debian_dir}/changelog.gz
  DEPENDS ${lorvik_debian_dir}/changelog
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${lorvik_debian_dir}/changelog.gz)
install(FILES ${lorvik_debian_dir}/copyright ${lorvik_debian_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME lorvik)
set(CPACK_PACKAGE_VENDOR "Lorvik utilities")
set(CPACK_PACKAGE_CONTACT "${LORVIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LORVIK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "utilities of the Lorvik query and report product")
# cpack puts one blank before each line: the list's lines, with one more,
# are shown as they stand.
set(CPACK_PACKAGE_DESCRIPTION
    "The command-line utilities that serve a Lorvik installation, and the tool
of the keyed files they run on (each keyed file is one SQLite database):
 deftrans        translates a file definition, view or report layout into a
                 text command file
 lorvik-upgrade  brings a dictionary of an earlier release to the release 4
                 form, with its views, layouts and command files
 keycomp         compiles text command files and lists compiled ones
 msgbank         loads help text files into help record files and exports them
 mvutil          creates, checks, loads, saves and salvages keyed files
The manual pages, and the documents and sample installations under
/usr/share/doc/lorvik, tell more.")
set(CPACK_PACKAGE_VERSION ${LORVIK_RELEASE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
