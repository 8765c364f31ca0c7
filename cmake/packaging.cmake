# The Debian package, made by "cpack -G DEB" in a build directory: the files
# that "cmake --install" puts in place, under /usr. Its dependencies are those
# dpkg-shlibdeps finds in the two programs (Debian package dpkg-dev).
set(CPACK_PACKAGE_NAME marlune-viewers)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "marlune and velnor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console viewers of a ZIP archive's directory")
set(CPACK_PACKAGE_DESCRIPTION "marlune shows each central directory entry of a ZIP archive on a \
screen of its own; velnor lists the whole directory as a table. Neither extracts or writes anything.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
