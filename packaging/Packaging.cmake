# The Debian package: `make package` configures a build with KIWABI_PACKAGE=ON and runs
# CPack's DEB generator. Besides the install rules of the app, the package carries a man
# page made from --help, a 256 px icon drawn from the scalable one, the AppStream entry,
# a copyright file and a changelog.
find_program(HELP2MAN help2man REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)

set(pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

add_custom_command(OUTPUT ${pkg_out}/kiwabi.6
  COMMAND ${HELP2MAN} --no-info --section=6 --source=Kiwabi
          "--name=picture-and-word games for young children"
          --output=${pkg_out}/kiwabi.6 $<TARGET_FILE:kiwabi>
  DEPENDS kiwabi
  COMMENT "Man page from kiwabi --help")
add_custom_command(OUTPUT ${pkg_out}/kiwabi.6.gz
  COMMAND ${GZIP} -9nf -k ${pkg_out}/kiwabi.6
  DEPENDS ${pkg_out}/kiwabi.6)
add_custom_command(OUTPUT ${pkg_out}/kiwabi.png
  COMMAND ${RSVG_CONVERT} -w 256 -h 256 -o ${pkg_out}/kiwabi.png ${CMAKE_SOURCE_DIR}/assets/art/icon.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/art/icon.svg)
add_custom_command(OUTPUT ${pkg_out}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${pkg_out}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(package_files ALL
  DEPENDS ${pkg_out}/kiwabi.6.gz ${pkg_out}/kiwabi.png ${pkg_out}/changelog.gz)

install(FILES ${pkg_out}/kiwabi.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${pkg_out}/kiwabi.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES packaging/io.github.kiwabi.Kiwabi.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright ${pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kiwabi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kiwabi authors <kiwabi@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture-and-word games for young children")
set(CPACK_PACKAGE_DESCRIPTION "Kiwabi is a picture-and-word learning app for young children.
Children play four mini-games with collections of pictures and their spoken
names: find the pairs among face-down cards, drag each picture onto its
silhouette, assemble a picture from jigsaw pieces, and trace a ring of dots
round a picture to reveal it. Six collections come with the app; parents can
make their own from photos they cut out and names they record.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kiwabi/kiwabi")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked: the fonts the art names and Mesa's drivers.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-dejavu-core, libgl1-mesa-dri, libegl-mesa0")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
