# The Debian package, made by "cpack -G DEB" in a build directory: the files
# that "cmake --install" puts in place, under /usr, with the copyright file and
# the changelog that Debian's policy asks of every package. Its dependencies
# are those dpkg-shlibdeps finds in the two programs (Debian package dpkg-dev),
# and libcurl4 and zlib1g, which the programs load only when a URL is named
# and when the walk of local headers first inflates, so that dpkg-shlibdeps
# cannot see them: 7.85.0 is the first release of libcurl with the options
# the transport sets (CURLOPT_PROTOCOLS_STR).

# Whoever builds the package for others names themselves here:
#   cmake -DVIEWERS_PACKAGE_MAINTAINER="Name <address>" ...
set(VIEWERS_PACKAGE_MAINTAINER "marlune and velnor developers <maintainers@marlune-viewers.invalid>"
    CACHE STRING "The Debian package's Maintainer, in the form \"name <address>\"")
if(NOT VIEWERS_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "VIEWERS_PACKAGE_MAINTAINER \"${VIEWERS_PACKAGE_MAINTAINER}\" is not of the form "
                      "\"name <address>\"")
endif()

# The changelog of a native package, and the copyright file in the
# machine-readable format, beside the README.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
viewers_install_compressed(${PROJECT_BINARY_DIR}/changelog ${VIEWERS_DOC_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${VIEWERS_DOC_DIR})

set(CPACK_PACKAGE_NAME marlune-viewers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VIEWERS_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VIEWERS_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console viewers of a ZIP archive's directory")
# One line of the extended description a line here, each under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "marlune shows each central directory entry of a ZIP archive on a screen
of its own; velnor lists the whole directory as a table. Neither extracts
or writes anything.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), zlib1g (>= 1:1.2.0)")
include(CPack)
