# What `cmake --install` puts under the prefix (and what the Debian package
# holds): the programs, their manual pages, the documentation and the sample
# help text.  The programs are named one by one; a program joins the list
# here once its target exists.
include(GNUInstallDirs)

set(LORVIK_INSTALLED_PROGRAMS deftrans keycomp msgbank mvutil)
list(APPEND LORVIK_INSTALLED_PROGRAMS upgrade)

install(TARGETS ${LORVIK_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(program IN LISTS LORVIK_INSTALLED_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/man/lorvik-files.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

file(GLOB lorvik_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${lorvik_doc_pages}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/msgbank/LORVIK.TXT
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
