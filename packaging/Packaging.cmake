# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: `make package` configures a build with KIWABI_PACKAGE=ON (and
# Debian's hardening flags from dpkg-buildflags) and runs CPack's DEB generator, which makes
# one package per install component:
#   kiwabi       (app, this architecture): the program, its man page (made from --help and
#                packaging/kiwabi.h2m), the menu entry and the AppStream entry;
#   kiwabi-data  (data, all architectures): the built-in content, the pictures the
#                collections use and the icons.
# Each carries the copyright file and the changelog in its own doc folder.
find_program(HELP2MAN help2man REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

add_custom_command(OUTPUT ${pkg_out}/kiwabi.6
  COMMAND ${HELP2MAN} --no-info --section=6 --source=Kiwabi
          "--name=picture-and-word games for young children"
          --include=${CMAKE_SOURCE_DIR}/packaging/kiwabi.h2m
          --output=${pkg_out}/kiwabi.6 $<TARGET_FILE:kiwabi>
  DEPENDS kiwabi ${CMAKE_SOURCE_DIR}/packaging/kiwabi.h2m
  COMMENT "Man page from kiwabi --help")
add_custom_command(OUTPUT ${pkg_out}/kiwabi.6.gz
  COMMAND ${GZIP} -9nf -k ${pkg_out}/kiwabi.6
  DEPENDS ${pkg_out}/kiwabi.6)
# Icons for every size a desktop asks for, drawn from the scalable one.
set(icon_sizes 16 22 24 32 48 64 128 256)
set(icon_files "")
foreach(size ${icon_sizes})
  set(png ${pkg_out}/icons/${size}x${size}/kiwabi.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/assets/art/icon.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/icon.svg)
  list(APPEND icon_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT data)
endforeach()
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${pkg_out}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(package_files ALL
  DEPENDS ${pkg_out}/kiwabi.6.gz ${icon_files} ${pkg_out}/changelog.gz)

install(FILES ${pkg_out}/kiwabi.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT app)
install(FILES packaging/io.github.kiwabi.Kiwabi.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT app)
foreach(component app data)
  if(component STREQUAL app)
    set(name kiwabi)
  else()
    set(name kiwabi-data)
  endif()
  install(FILES packaging/copyright ${pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}
    COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app data)
set(CPACK_PACKAGE_NAME kiwabi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kiwabi authors <kiwabi@users.noreply.github.com>")
set(kiwabi_description "Kiwabi is a picture-and-word learning app for young children.
Children play four mini-games with collections of pictures and their spoken
names: find the pairs among face-down cards, drag each picture onto its
silhouette, assemble a picture from jigsaw pieces, and trace a ring of dots
round a picture to reveal it. Six collections come with the app; parents can
make their own from photos they cut out and names they record.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kiwabi/kiwabi")

set(CPACK_DEBIAN_APP_PACKAGE_NAME kiwabi)
set(CPACK_COMPONENT_APP_DESCRIPTION "picture-and-word games for young children\n${kiwabi_description}")
set(CPACK_DEBIAN_APP_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked: the fonts the art names, Mesa's drivers and the
# GStreamer elements every camera picture goes through (videoconvert, appsink); and the
# content, which comes with this very version. The camera's own source (v4l2src) is
# recommended: without it the camera says it cannot be started.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
  "kiwabi-data (= ${PROJECT_VERSION}), fonts-liberation, fonts-dejavu-core, libgl1-mesa-dri, libegl-mesa0, gstreamer1.0-plugins-base")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME kiwabi-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DATA_DESCRIPTION "picture-and-word games for young children - data
${kiwabi_description}
.
This package holds the built-in pictures, sounds, spoken names and texts.")
set(CPACK_DEBIAN_DATA_PACKAGE_DEPENDS "")

set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
