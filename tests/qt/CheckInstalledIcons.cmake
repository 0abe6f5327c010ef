# Installs the build into a fresh folder and checks that the icon theme gets a picture of every
# usual size, each PNG of the size its folder names, and a scalable one.
#   cmake -DBUILD_DIR=<build> -DINSTALL_DIR=<empty folder> -P CheckInstalledIcons.cmake
file(REMOVE_RECURSE "${INSTALL_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${INSTALL_DIR}"
  RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "install into ${INSTALL_DIR} failed")
endif()

set(theme "${INSTALL_DIR}/share/icons/hicolor")
foreach(size 16 22 24 32 48 64 128 256)
  set(icon "${theme}/${size}x${size}/apps/ratiobooks.png")
  if(NOT EXISTS "${icon}")
    message(SEND_ERROR "missing: ${icon}")
    continue()
  endif()
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  file(READ "${icon}" header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 width)
  string(SUBSTRING "${header}" 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(SEND_ERROR "${icon} is ${width} x ${height}")
  endif()
endforeach()
if(NOT EXISTS "${theme}/scalable/apps/ratiobooks.svg")
  message(SEND_ERROR "missing: ${theme}/scalable/apps/ratiobooks.svg")
endif()
file(REMOVE_RECURSE "${INSTALL_DIR}")
