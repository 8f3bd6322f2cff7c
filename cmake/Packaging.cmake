# Installation of the executable, the manual page, the shell completions and the package
# documents, and the Debian package built from the same install rules (cpack -G DEB).
include(GNUInstallDirs)

install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's and the C library's version strings in .comment are of no use in an installed
# program; Debian's own packaging drops them the same way.
if(CMAKE_OBJCOPY)
  install(CODE "
    execute_process(
      COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:korvane>\"
      RESULT_VARIABLE korv_objcopy_status)
    if(NOT korv_objcopy_status EQUAL 0)
      message(FATAL_ERROR \"objcopy could not remove .comment from korvane\")
    endif()")
endif()

# Debian installs manual pages compressed; -n keeps the name and time stamp out of the
# archive so the package is reproducible.
set(KORV_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/korvane.1)
find_program(KORV_GZIP gzip)
if(KORV_GZIP)
  set(KORV_MAN_GZ ${PROJECT_BINARY_DIR}/doc/korvane.1.gz)
  add_custom_command(
    OUTPUT ${KORV_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${KORV_MAN_PAGE} ${PROJECT_BINARY_DIR}/doc/korvane.1
    COMMAND ${KORV_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/doc/korvane.1
    DEPENDS ${KORV_MAN_PAGE}
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(korvane_man ALL DEPENDS ${KORV_MAN_GZ})
  install(FILES ${KORV_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${KORV_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# bash-completion loads completions/<command> on demand; zsh and fish look in their vendor
# folders, which Debian's packages of both shells put on their search paths.
install(FILES ${PROJECT_SOURCE_DIR}/completion/korvane.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME korvane)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_korvane
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/korvane.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The machine-readable copyright, the changelog compressed as Debian wants it (-n keeps the
# archive reproducible) and the lintian override with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(KORV_GZIP)
  set(KORV_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/doc/changelog.gz)
  add_custom_command(
    OUTPUT ${KORV_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/changelog
      ${PROJECT_BINARY_DIR}/doc/changelog
    COMMAND ${KORV_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/doc/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(korvane_changelog ALL DEPENDS ${KORV_CHANGELOG_GZ})
  install(FILES ${KORV_CHANGELOG_GZ} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/doc/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME korvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane developers")
set(CPACK_PACKAGE_CONTACT "Korvane developers <dev@korvane.example>")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(CPACK_PACKAGE_VERSION_PATCH 0)
else()
  set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
set(CPACK_PACKAGE_VERSION
  ${CPACK_PACKAGE_VERSION_MAJOR}.${CPACK_PACKAGE_VERSION_MINOR}.${CPACK_PACKAGE_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "search the directories of PATH for files by name or wildcard mask")
# Short lines, as the control file wants them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Korvane lists the files in the directories of PATH whose names match the\n"
  "given names or wildcard masks, optionally with numbers, sizes, times and\n"
  "CRC32, MD5, SHA-1 or SHA-256 columns, sorted and cut to the first or last\n"
  "N files, coloured on a terminal, with a summary and an error report. A\n"
  "second mode lists the PATH directories themselves.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvane developers <dev@korvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(KORV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KORV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

include(CPack)
