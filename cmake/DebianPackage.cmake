# `make package`: a Debian package of both programs (CPack's DEB generator), with what
# res/linux installs. The package's dependencies are found by dpkg-shlibdeps from the programs.
install(FILES ${PROJECT_SOURCE_DIR}/res/linux/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ratiobooks)
# Debian wants a changelog in every package, compressed without a time stamp.
set(changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/res/linux/changelog ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/res/linux/changelog
  VERBATIM)
add_custom_target(ratiobooks_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ratiobooks)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ratiobooks)
set(CPACK_PACKAGE_VENDOR "Tallnox")
set(CPACK_PACKAGE_CONTACT "The Ratiobooks authors <ratiobooks@tallnox.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep, merge and restore eMule and aMule client credits")
set(CPACK_PACKAGE_DESCRIPTION
  "Ratiobooks keeps the client credits of eMule-family file-sharing clients
safe across reinstalls, new machines and crashes. It imports and merges
clients.met files of both layouts, saves its own .rbk file and exports the
credits for eMule and aMule to load again. ratiobooks-cli does the same work
without a window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window needs a platform plugin of Qt's (xcb, wayland), which no library of it names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Only the programs and their files: the test libraries install nothing of their own.
include(CPack)
