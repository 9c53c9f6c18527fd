# What users download, made by CPack from the install rules below
# (scripts/package builds them in clean trees and checks them):
#   Windows builds: Brisvane-<version>-win32.zip / -win64.zip with Brisvane.exe,
#                   README.txt (the guide) and LICENSE.txt
#   native build:   tvsim_<version>_amd64.deb with /usr/bin/tvsim and its documentation
# The version is the project's version, as in the exe's version resource.
# The Windows installers (Brisvane-<version>-win32.msi / -win64.msi) are not
# CPack's: scripts/package makes each from its zip's files with wixl
# (packaging/msi.sh), so that both hold the same bytes.

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brisvane developers")
set(CPACK_PACKAGE_CONTACT "Brisvane developers <brisvane@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(BRISVANE_WINDOWS)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(brisvane_arch win64)
  else()
    set(brisvane_arch win32)
  endif()
  # Text files for Notepad: CRLF line ends, the version filled in.
  configure_file(${CMAKE_SOURCE_DIR}/docs/guide.txt ${CMAKE_BINARY_DIR}/package/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

  install(TARGETS Brisvane RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME Brisvane)
  set(CPACK_PACKAGE_FILE_NAME Brisvane-${PROJECT_VERSION}-${brisvane_arch})
  # The three files at the top of the zip, no folder around them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  set(docs ${CMAKE_BINARY_DIR}/package)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tvsim)

  # Debian's copyright file: the license in its machine-readable form.
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license "${license}")
  string(REGEX REPLACE "\n$" "" license "${license}")
  string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
  string(REGEX REPLACE "\n" "\n " license "${license}")
  file(WRITE ${docs}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Brisvane

Files: *
Copyright: 2026 Brisvane developers
License: Expat
 ${license}
")

  configure_file(${CMAKE_SOURCE_DIR}/tools/tvsim/tvsim.1.in ${docs}/tvsim.1 @ONLY)

  # Compressed without name or time stamp (gzip -n), so the bytes do not depend on the build.
  set(gzipped)
  foreach(source ${docs}/tvsim.1 ${CMAKE_SOURCE_DIR}/tools/tvsim/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT ${docs}/${name}.gz
                       COMMAND gzip -9 -n -c ${source} > ${docs}/${name}.gz
                       DEPENDS ${source} VERBATIM)
    list(APPEND gzipped ${docs}/${name}.gz)
  endforeach()
  add_custom_target(tvsim_docs ALL DEPENDS ${gzipped})

  install(TARGETS tvsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${docs}/tvsim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/copyright ${docs}/changelog.gz ${CMAKE_SOURCE_DIR}/tools/tvsim/README.md
          DESTINATION ${docdir})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tvsim)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Dependencies from the libraries the binary links (dpkg-shlibdeps), not a list kept by hand.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "UDAP 2.0 television simulator for testing remote controls")
  set(CPACK_PACKAGE_DESCRIPTION
"tvsim plays a television that accepts UDAP 2.0 commands (XML envelopes sent
by HTTP POST to port 8080): pairing, keys, cursor, drag mode and touch
commands. It listens on an address of this machine, keeps the set's state
(power, volume, channel, input, menus, pointer) and prints one line per
request. It can record every request byte for byte and write its state to a
file, and it can answer with a fixed status, late, or not at all, for testing
the error handling of a client. With --ssdp it answers discovery searches,
by SSDP multicast and by broadcast to UDP port 1990, and serves its device
description.")
endif()

include(CPack)
