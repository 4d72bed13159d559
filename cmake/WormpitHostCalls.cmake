# The host's own calls (files, clocks, threads, the environment) as compile errors:
# cmake/host_calls_forbidden.h is included ahead of every source of the library's layers and
# the game. The runtime and the backends are the host's side, and a file that
# tests/layers/host_calls.txt allows them is too: they opt out with the one define
# WORMPIT_HOST_CALLS_ALLOWED. The programs, tools and tests are host programs and never opt in.
set(WORMPIT_HOST_CALLS_HEADER ${CMAKE_CURRENT_LIST_DIR}/host_calls_forbidden.h)

function(wormpit_forbid_host_calls target)
  target_compile_options(${target} PRIVATE "SHELL:-include ${WORMPIT_HOST_CALLS_HEADER}")
endfunction()

# wormpit_allow_host_calls(TARGET [SOURCES...]): the sources of TARGET that may use them, or
# all of them.
function(wormpit_allow_host_calls target)
  if(ARGN)
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                 WORMPIT_HOST_CALLS_ALLOWED)
  else()
    target_compile_definitions(${target} PRIVATE WORMPIT_HOST_CALLS_ALLOWED)
  endif()
endfunction()
