# `cpack -G DEB` in the build folder: logmend_VERSION-1_ARCH.deb with the two
# programs, their manual pages, the licence and a Debian changelog,
# installed under /usr. The library dependencies are found by
# dpkg-shlibdeps (package dpkg-dev). The package is meant to pass lintian.
set(DEB_MAINTAINER "logmend maintainers <maintainers@logmend.example.org>" CACHE STRING
  "The Debian package's maintainer, as Name <address>")
set(DEB_RELEASE 1)
set(DEB_VERSION ${PROJECT_VERSION}-${DEB_RELEASE})

# The licence in Debian's machine-readable form, made from COPYING: its
# copyright line, then its text as the Expat licence, one space in, an
# empty line as " .".
file(READ ${PROJECT_SOURCE_DIR}/COPYING licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "COPYING: no copyright line followed by the licence text")
endif()
set(COPYRIGHT_HOLDERS ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" text)
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REGEX REPLACE "\n" "\n " LICENSE_TEXT " ${text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logmend)

# The changelog and lintian's overrides go only into the package
# (component deb), not into a plain `cmake --install`.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
gzip_file(${PROJECT_BINARY_DIR}/packaging/changelog.Debian ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/logmend
        COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME logmend COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME logmend)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DEB_RELEASE})
set(CPACK_PACKAGE_VENDOR "the logmend and bytes2value authors")
set(CPACK_PACKAGE_CONTACT ${DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "apply annotation edit logs to WFDB annotation files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "logmend applies an annotation editor's edit log to a record's WFDB\nannotation file and writes the result as a new annotation file;\nannlist lists annotation files in the columns of the WFDB tools.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
# One package: everything a plain install puts, and the changelog.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/;${PROJECT_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
