# Who maintains the project is written once, in the Maintainer field of debian/control; the
# files the install carries take the name from there.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control maintainer_line REGEX "^Maintainer: ")
if(NOT maintainer_line MATCHES "^Maintainer: ([^<]*[^< ]) <[^>]+>$")
  message(FATAL_ERROR "debian/control: no Maintainer field of the form 'Name <address>'")
endif()
set(WORMPIT_MAINTAINER_NAME ${CMAKE_MATCH_1})
