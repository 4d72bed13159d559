# Installing the library: static libraries, headers under include/wormpit/, a CMake package
# (find_package(wormpit) gives wormpit::engine and a target per layer) and wormpit.pc.
include(CMakePackageConfigHelpers)

get_property(wormpit_libraries GLOBAL PROPERTY WORMPIT_LIBRARIES)
install(TARGETS ${wormpit_libraries} EXPORT wormpitTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/wormpit/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wormpit
        FILES_MATCHING PATTERN "*.h"
        # The SDL backend's key table is its own business and would need SDL's headers.
        PATTERN "keymap.h" EXCLUDE
        # The network game's client belongs to the game, not to the library.
        PATTERN "netplay" EXCLUDE)

set(wormpit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/wormpit)
install(EXPORT wormpitTargets NAMESPACE wormpit:: DESTINATION ${wormpit_cmake_dir})
if("sdl" IN_LIST WORMPIT_BACKENDS)
  set(WORMPIT_CONFIG_SDL ON)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/wormpitConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/wormpitConfig.cmake INSTALL_DESTINATION ${wormpit_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/wormpitConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/wormpitConfig.cmake ${PROJECT_BINARY_DIR}/wormpitConfigVersion.cmake
        DESTINATION ${wormpit_cmake_dir})

# pkg-config: the libraries in link order, highest layer first (the runtime registers the
# backends it was built with, so they follow it).
set(pc_layers ui sprite hangul voice music input video dos runtime)
foreach(backend ${WORMPIT_BACKENDS})
  list(APPEND pc_layers backend_${backend})
endforeach()
list(APPEND pc_layers host pc)
list(TRANSFORM pc_layers PREPEND "-lwormpit_" OUTPUT_VARIABLE pc_libs)
list(JOIN pc_libs " " WORMPIT_PC_LIBS)
set(WORMPIT_PC_REQUIRES "adplug libpng")
if(WORMPIT_CONFIG_SDL)
  string(APPEND WORMPIT_PC_REQUIRES " sdl2")
endif()
file(RELATIVE_PATH WORMPIT_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/wormpit.pc.in ${PROJECT_BINARY_DIR}/wormpit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/wormpit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
