# wormpit_library(NAME SOURCES... [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# One layer of the library: the static library wormpit_NAME (wormpit::NAME once installed),
# whose headers are included as "wormpit/<folder>/<file>.h" in the tree and when installed.
function(wormpit_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  add_library(wormpit_${name} STATIC ${L_SOURCES} ${L_UNPARSED_ARGUMENTS})
  add_library(wormpit::${name} ALIAS wormpit_${name})
  target_include_directories(wormpit_${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                                    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(wormpit_${name} PUBLIC ${L_DEPENDS} PRIVATE ${L_PRIVATE_DEPENDS})
  set_target_properties(wormpit_${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME wormpit_${name})
  set_property(GLOBAL APPEND PROPERTY WORMPIT_LIBRARIES wormpit_${name})
  # Every other layer reaches the host through the emulated PC alone.
  wormpit_forbid_host_calls(wormpit_${name})
  if(name STREQUAL "runtime" OR name MATCHES "^backend_")
    wormpit_allow_host_calls(wormpit_${name})
  endif()
endfunction()
