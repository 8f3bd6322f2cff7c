# Installation of the executable, the manual page, the shell completions and the package
# documents, and the Debian package built from the same install rules (cpack -G DEB).
include(GNUInstallDirs)

# Every directory the install rules put files into. CMake makes a missing directory with a mode
# that the umask masks: under umask 077 it is 0700, and /usr/share/doc/korvane of such a package
# unreadable to every other user (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS is masked the same
# way). So the first rule notes the directories that are not there yet and the last one gives
# exactly those 0755; a directory that was there before keeps its mode. Files get fixed modes
# (0755 for the program, 0644 for the rest) from install() itself.
set(KORV_INSTALL_DIRS
  ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
  ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
  ${CMAKE_INSTALL_DOCDIR}
  ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
string(CONFIGURE [[
  set(korv_new_dirs "")
  foreach(dir IN ITEMS @KORV_INSTALL_DIRS@)
    if(NOT IS_ABSOLUTE "${dir}")
      set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    set(dir "$ENV{DESTDIR}${dir}")
    # Up to the first directory that is there; a relative prefix ends at "".
    while(NOT dir STREQUAL "" AND NOT EXISTS "${dir}")
      list(APPEND korv_new_dirs "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES korv_new_dirs)]] KORV_NOTE_NEW_DIRS @ONLY)
install(CODE "${KORV_NOTE_NEW_DIRS}")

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
# The override is for the package checker of a Debian system, whose files live under /usr: it
# is installed under a prefix named usr (the package's, or a staging copy of it), not under
# /usr/local or a home, where nothing reads it.
string(CONFIGURE [[
  get_filename_component(korv_prefix_name "${CMAKE_INSTALL_PREFIX}" NAME)
  if(korv_prefix_name STREQUAL "usr")
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/lintian/overrides"
      TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
      RENAME korvane FILES "@PROJECT_SOURCE_DIR@/doc/lintian-overrides")
  endif()]] KORV_INSTALL_LINTIAN_OVERRIDE @ONLY)
install(CODE "${KORV_INSTALL_LINTIAN_OVERRIDE}")

# Last of the install rules: the directories made above become 0755 (see KORV_INSTALL_DIRS).
install(CODE [[
  foreach(dir IN LISTS korv_new_dirs)
    if(NOT EXISTS "${dir}")
      continue()  # not made under this prefix
    endif()
    file(CHMOD "${dir}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endforeach()]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane developers")
set(CPACK_PACKAGE_CONTACT "Korvane developers <dev@korvane.example>")
# The package carries the version the program reports (korvane -vs, the project's version):
# 1.1, with no patch level added.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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

# Run by cpack once the files are staged, before the archives are written. Two builds of one
# commit, in two directories and at two times, give the same bytes: every time stamp in the
# package (ar members, tar entries) is the commit's, whatever SOURCE_DATE_EPOCH the caller has
# (cpack takes it from there), or, outside a git checkout, the date of the latest changelog
# entry; CPack itself sorts the members, names root as their owner and writes gzip without a
# time. The staged directories become 0755 whatever the umask: cpack makes some of them itself.
find_program(KORV_GIT git)
find_program(KORV_DATE date)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack/PreBuild.cmake @ONLY CONTENT [[
set(korv_time "")
if(EXISTS "@KORV_GIT@")
  execute_process(COMMAND "@KORV_GIT@" -C "@PROJECT_SOURCE_DIR@" log -1 --format=%ct
    OUTPUT_VARIABLE korv_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT korv_time MATCHES "^[0-9]+$")
  file(STRINGS "@PROJECT_SOURCE_DIR@/doc/changelog" korv_signature REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" korv_date "${korv_signature}")
  execute_process(COMMAND "@KORV_DATE@" -d "${korv_date}" +%s
    OUTPUT_VARIABLE korv_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT korv_time MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time for the package: neither a git commit nor a changelog date")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${korv_time}")

file(GLOB_RECURSE korv_staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS korv_staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]])
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack/PreBuild.cmake)
# Run by cpack on the finished .deb, before it is copied out. cpack gives each member of the ar
# archive (debian-binary, control.tar.gz, data.tar.gz) the owner, group and mode of the file it
# wrote it from: those of the user who builds, and a mode the umask masks (0600 under umask
# 077). Every member header gets owner 0, group 0 and mode 100644, as dpkg-deb writes them. The
# headers are fixed-width text: name 16 bytes, time 12, owner 6, group 6, mode 8, size 10, then
# "`\n"; each member is padded to an even length.
find_program(KORV_DD dd)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/cpack/PostBuild.cmake @ONLY CONTENT [[
set(korv_fields_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-fields")
file(WRITE "${korv_fields_file}" "0     0     100644  ")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  # Only ar archives (cpack -G TGZ, say, makes none).
  file(READ "${deb}" korv_magic LIMIT 8)
  if(NOT korv_magic STREQUAL "!<arch>\n")
    continue()
  endif()
  file(SIZE "${deb}" korv_size)
  set(korv_at 8)
  while(korv_at LESS korv_size)
    file(READ "${deb}" korv_header OFFSET ${korv_at} LIMIT 60)
    string(SUBSTRING "${korv_header}" 58 2 korv_end)
    string(SUBSTRING "${korv_header}" 48 10 korv_member_size)
    string(STRIP "${korv_member_size}" korv_member_size)
    if(NOT korv_end STREQUAL "`\n" OR NOT korv_member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${deb}: no ar member header at byte ${korv_at}")
    endif()
    math(EXPR korv_fields_at "${korv_at} + 28")
    execute_process(
      COMMAND "@KORV_DD@" "if=${korv_fields_file}" "of=${deb}" bs=1 count=20 seek=${korv_fields_at}
        conv=notrunc status=none
      RESULT_VARIABLE korv_status)
    if(NOT korv_status EQUAL 0)
      message(FATAL_ERROR "${deb}: could not set the owner and mode of the member at byte ${korv_at}")
    endif()
    math(EXPR korv_at "${korv_at} + 60 + ${korv_member_size} + ${korv_member_size} % 2")
  endwhile()
endforeach()
]])
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack/PostBuild.cmake)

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
