# Installing the game as any game is installed: the programs (app/CMakeLists.txt), the data
# files, desktop entries, icons, AppStream metainfo and man pages, all in the component
# "game". The Debian packages (debian/) split this install into the programs and the data.
include(${CMAKE_CURRENT_LIST_DIR}/WormpitPackage.cmake)

set(wormpit_data_files rubase.kol ru.kol ru.map ru.pal ting.voc ouk.voc yeah.voc laugh.voc coin.voc gunis.ims
    standard.bnk)
list(TRANSFORM wormpit_data_files PREPEND ${CMAKE_BINARY_DIR}/data/)
install(FILES ${wormpit_data_files} DESTINATION ${WORMPIT_INSTALL_DATADIR} COMPONENT game)

# The build tree is laid out as an install is, seen from the programs: app/../share/wormpit
# leads to build/data, so build/app/wormpit finds its data from any directory.
get_filename_component(build_data_link ${CMAKE_BINARY_DIR}/app/${WORMPIT_DATA_FROM_BIN} ABSOLUTE)
string(FIND "${build_data_link}" "${CMAKE_BINARY_DIR}/" inside_build)
if(inside_build EQUAL 0 AND NOT EXISTS ${build_data_link})
  get_filename_component(build_data_parent ${build_data_link} DIRECTORY)
  file(MAKE_DIRECTORY ${build_data_parent})
  file(RELATIVE_PATH build_data_target ${build_data_parent} ${CMAKE_BINARY_DIR}/data)
  file(CREATE_LINK ${build_data_target} ${build_data_link} SYMBOLIC)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/dist/org.wormpit.wormpit.desktop ${PROJECT_SOURCE_DIR}/dist/org.wormpit.workshop.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
configure_file(${PROJECT_SOURCE_DIR}/dist/org.wormpit.wormpit.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/org.wormpit.wormpit.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/dist/org.wormpit.wormpit.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
# Made by the asset builder with the data files (tools/assetbuild/icons.cpp).
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game)

# Man pages, compressed as distributions ship them (no name or time stamp in the header); the
# server's goes with the server.
find_program(WORMPIT_GZIP gzip REQUIRED)
set(man_outputs "")
foreach(entry wormpit.6:game wormpit-workshop.1:game wormpit-tool.1:game wormpit-server.6:server)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 page)
  list(GET entry 1 component)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(output ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${WORMPIT_GZIP} ${source} ${output}
    DEPENDS ${source} VERBATIM)
  list(APPEND man_outputs ${output})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
add_custom_target(wormpit_man ALL DEPENDS ${man_outputs})
