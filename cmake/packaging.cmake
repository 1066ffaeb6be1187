# The packages CPack makes from a build (scripts/package.sh runs it): a
# Debian package of the Linux build and a zip of the Windows one.  Both hold
# the component `program` (the binary, its table and on Linux the link on
# PATH) and the component `package`, the files only a package carries; a
# plain `cmake --install` leaves `package` out.

set(RUX_PACKAGE_MAINTAINER "The RUX developers <rux@example.org>" CACHE STRING
  "Maintainer named in the Debian package")
set(RUX_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

set(CPACK_PACKAGE_NAME rux)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The RUX developers")
set(CPACK_PACKAGE_CONTACT ${RUX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "formatter for Japanese Shift-JIS text files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "RUX rewrites Shift-JIS plain-text files in place for upload and download:\n"
  "it breaks long lines at a width without splitting a double-byte character,\n"
  "ends every line in CR LF, stops the text at the end-of-file mark 0x1A, and\n"
  "reports and replaces machine-dependent characters from an editable\n"
  "conversion table.  The previous content is kept as a backup, and the file\n"
  "is replaced only once the new text is safely on the disk.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL program package)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(RUX_PACKAGE_FILES)

if(WIN32)
  # The zip: one folder with rux.exe, RUX.TBL, the licence and the READMEs,
  # in UTF-8 and as CP932 text with CR LF line ends for Notepad and `type`
  # on a Japanese Windows.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME rux-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME rux-${PROJECT_VERSION}-win32)
  endif()
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT package EXCLUDE_FROM_ALL)
  install(FILES README.md README.ja.md DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)
  find_program(RUX_ICONV iconv)
  if(RUX_ICONV)
    foreach(readme README README.ja)
      set(text ${RUX_PACKAGE_DIR}/${readme}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DICONV=${RUX_ICONV}
          -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${readme}.md -DOUTPUT=${text}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cp932_text.cmake
        DEPENDS ${readme}.md cmake/cp932_text.cmake
        VERBATIM)
      list(APPEND RUX_PACKAGE_FILES ${text})
      install(FILES ${text} DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)
    endforeach()
  else()
    message(STATUS "iconv not found: the zip holds the READMEs in UTF-8 only")
  endif()
else()
  # The Debian package, installed under /usr.  Its documentation follows
  # Debian's rules: the manual page and every text of more than 4 KiB
  # compressed with `gzip -9n` (no name, no time stamp, so the same sources
  # give the same bytes), a changelog and a machine-readable copyright file.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(RUX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/rux)
  find_program(RUX_GZIP gzip)
  # Copies `source` into the package directory as `name`, compresses it
  # there and installs it into `destination`.
  function(install_gzipped source name destination)
    set(copy ${RUX_PACKAGE_DIR}/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
      COMMAND ${RUX_GZIP} -9nf ${copy}
      DEPENDS ${source}
      VERBATIM)
    install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT package EXCLUDE_FROM_ALL)
    set(RUX_PACKAGE_FILES ${RUX_PACKAGE_FILES} ${copy}.gz PARENT_SCOPE)
  endfunction()

  # The time of the entry honours SOURCE_DATE_EPOCH, which
  # scripts/package.sh sets to the time of the last commit.
  string(TIMESTAMP RUX_PACKAGE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(CONFIGURE OUTPUT ${RUX_PACKAGE_DIR}/changelog.in CONTENT
"rux (${PROJECT_VERSION}) unstable; urgency=medium

  * Package of RUX ${PROJECT_VERSION}.

 -- ${RUX_PACKAGE_MAINTAINER}  ${RUX_PACKAGE_TIME}
")

  # The copyright file quotes LICENSE: its copyright line, then the licence
  # text as a Debian paragraph (indented, an empty line written as ".").
  file(READ LICENSE license)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
  set(holder ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" license_text "${license}")
  string(STRIP "${license_text}" license_text)
  string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
  string(REGEX REPLACE "\n" "\n " license_text "${license_text}")
  file(CONFIGURE OUTPUT ${RUX_PACKAGE_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: rux

Files: *
Copyright: ${holder}
License: Expat
 ${license_text}
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)

  install(FILES ${RUX_PACKAGE_DIR}/copyright DESTINATION ${RUX_PACKAGE_DOC_DIR}
    COMPONENT package EXCLUDE_FROM_ALL)
  install_gzipped(${RUX_PACKAGE_DIR}/changelog.in changelog ${RUX_PACKAGE_DOC_DIR})
  install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/README.md README.md ${RUX_PACKAGE_DOC_DIR})
  install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/README.ja.md README.ja.md ${RUX_PACKAGE_DOC_DIR})
  install_gzipped(${CMAKE_CURRENT_SOURCE_DIR}/doc/rux.1 rux.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# CPack builds `all` before it installs, so the package's files are made
# with every build.
add_custom_target(rux_package_files ALL DEPENDS ${RUX_PACKAGE_FILES})

include(CPack)
