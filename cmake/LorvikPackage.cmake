# The Debian package, built by `cpack -G DEB` in the build directory from
# what the install rules put under the prefix.  Its dependencies come from
# the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME lorvik)
set(CPACK_PACKAGE_VENDOR "Lorvik utilities")
set(CPACK_PACKAGE_CONTACT "Lorvik utilities maintainers <lorvik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Lorvik command-line utilities and the Mervane keyed file tool")
set(CPACK_PACKAGE_DESCRIPTION
    "deftrans, keycomp, msgbank and mvutil: the definition translator, the command file\n\
processor, the help file processor of the Lorvik query and report product, and the\n\
maintenance tool of its keyed files (each one an SQLite database).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
