# Installation of the manual page and the Debian package of the program:
# `cmake --install <build>` puts both in place, `cpack -G DEB` in a build
# directory makes tavo-config_<version>_<arch>.deb.

set(TAVO_MANPAGE ${PROJECT_SOURCE_DIR}/man/tavo-config.1)
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  # Debian keeps manual pages compressed; -n leaves the name and time out so
  # the package is the same from one build to the next.
  set(TAVO_MANPAGE_GZ ${PROJECT_BINARY_DIR}/man/tavo-config.1.gz)
  add_custom_command(
    OUTPUT ${TAVO_MANPAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9nc ${TAVO_MANPAGE} > ${TAVO_MANPAGE_GZ}
    DEPENDS ${TAVO_MANPAGE}
    VERBATIM)
  add_custom_target(tavo_manpage ALL DEPENDS ${TAVO_MANPAGE_GZ})
  install(FILES ${TAVO_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${TAVO_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME tavo-config)
set(CPACK_PACKAGE_VENDOR "TAVO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility of the TAVO invoicing program")
set(CPACK_PACKAGE_DESCRIPTION
    "tavo-config is a full-screen, keyboard-driven 80x25 colour text utility that edits\n"
    "TAVO.CNF, the settings file of the TAVO small-business invoicing program:\n"
    "sales category names, customer numbers, tax rate and labour tax, invoice copies,\n"
    "printing set-up and the header and footer lines of printed forms. On leaving it\n"
    "saves the settings and starts TAVO.EXE from the current directory.")
set(CPACK_PACKAGE_CONTACT "TAVO maintainers <maintainers@tavo.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TAVO maintainers <maintainers@tavo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the binary links (libtinfo6, libstdc++6, libc6) come from
# dpkg-shlibdeps; libtinfo6 is named as well for builds where it is missing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_GENERATOR DEB)
include(CPack)
