# The Debian package of the game, made by CPack (scripts/package builds it as a packager
# would): the component "game" and the Debian documents, installed under /usr. The library's
# static libraries and headers stay out of it.

# What a Debian package carries in /usr/share/doc/wormpit; only the package installs them.
set(debian_doc ${CMAKE_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${debian_doc})
add_custom_command(OUTPUT ${debian_doc}/changelog.Debian.gz
  COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${WORMPIT_GZIP} ${PROJECT_SOURCE_DIR}/dist/debian/changelog
          ${debian_doc}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/debian/changelog VERBATIM)
add_custom_target(wormpit_debian_doc ALL DEPENDS ${debian_doc}/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/dist/debian/copyright ${debian_doc}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wormpit COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wormpit)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player worm arcade game")
set(CPACK_PACKAGE_CONTACT "The wormpit developers <maintainers@users.noreply.c-seed-4f80e452.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME wormpit)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the summary first and indents every line of this by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Two worms crawl over a walled playfield of 40 by 25 cells. Food makes a worm
grow and score, items start one of ten random effects, and obstacles appear
all the time; a worm that runs into a wall, an obstacle or the other worm
loses one of its five lives.
.
The package also holds the engine's sprite, picture and palette workshop and
the converters for its file formats.")
include(CPack)
