# Installation of the manual page, the copyright and changelog, the bash
# completion and the Debian package of the program: `cmake --install <build>`
# puts them in place, `cpack -G DEB` in a build directory makes
# tavo-config_<version>_<arch>.deb, and tools/test-package checks that.

# Installs source compressed as Debian keeps manual pages and documents
# (-n leaves the name and time out, so the package is the same from one
# build to the next), or as it is where there is no gzip.
find_program(GZIP_PROGRAM gzip)
function(tavo_install_gzipped source output target destination)
  if(GZIP_PROGRAM)
    get_filename_component(dir ${output} DIRECTORY)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${output}
      DEPENDS ${source}
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination})
  endif()
endfunction()

tavo_install_gzipped(${PROJECT_SOURCE_DIR}/man/tavo-config.1 ${PROJECT_BINARY_DIR}/man/tavo-config.1.gz
                     tavo_manpage ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright and the changelog, where Debian keeps a package's documents.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
tavo_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                     tavo_changelog ${CMAKE_INSTALL_DOCDIR})

# The installed program is stripped, as a packaged one is, of the compiler's
# notes too (a plain strip, that of --strip and of cpack, keeps them); the one
# in the build tree keeps its debugging symbols.
if(CMAKE_STRIP)
  install(CODE "
    set(tavo_installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:tavo-config>\")
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${tavo_installed}\"
                    RESULT_VARIABLE tavo_strip_status)
    if(NOT tavo_strip_status EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${tavo_installed}\")
    endif()")
endif()

# Lintian's remarks that are known and kept, each with its reason: for the
# Debian package alone (a component that a plain cmake --install leaves out,
# which the package adds to the rest below).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tavo-config
        COMPONENT deb-only EXCLUDE_FROM_ALL)

# The bash completion of the options, the setting names and their values, where
# bash-completion looks for it by the command's name.
install(FILES ${PROJECT_SOURCE_DIR}/tools/tavo-config.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tavo-config)

set(CPACK_PACKAGE_NAME tavo-config)
set(CPACK_PACKAGE_VENDOR "TAVO")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility of the TAVO invoicing program")
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen, keyboard-driven 80x25 colour text utility that edits TAVO.CNF,
the settings file of the TAVO small-business invoicing program: sales category
names, customer numbers, tax rate and labour tax, invoice copies, printing
set-up and the header and footer lines of printed forms. On leaving it saves
the settings and starts TAVO.EXE from the current directory. From scripts it
lists, gets, sets, resets, checks and reports the same settings under the
same rules, without a terminal.")
set(CPACK_PACKAGE_CONTACT "TAVO maintainers <maintainers@tavo.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TAVO maintainers <maintainers@tavo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The libraries the binary links come from dpkg-shlibdeps where it is
# installed; otherwise they are named here.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libtinfo6, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
# The completion installed above is loaded by bash-completion alone.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Everything a plain install puts in, then what only the package carries.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};deb-only;/")
set(CPACK_GENERATOR DEB)
include(CPack)
