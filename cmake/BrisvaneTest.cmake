# brisvane_add_test(<name> NEEDS <core|loopback|win> SOURCES <files...> [LIBS <targets...>]
#                   [ARGS <arguments...>])
# One test executable with the shared test main; CTest runs it natively or, in
# the Windows builds, through the Wine emulator of the toolchain file, with ARGS
# on its command line. NEEDS is its label, what the test needs to run:
#   core      nothing but the code: no socket, no process, no window
#   loopback  sockets on loopback or processes of its own (a fake television,
#             the simulator): it runs inside the loopback-only namespace
#   win       real windows: a Wine session (Windows builds only)
# The whole-program journeys and the fuzz targets have labels of their own
# (e2e, fuzz), set where they are added.
#
# BRISVANE_TEST_NAME tells the executable its test's name, which names the report
# of its test cases (tests/support/test_main.cpp); a test that runs one of these
# executables under a name of its own sets it too.
function(brisvane_add_test name)
  cmake_parse_arguments(T "" "NEEDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT T_NEEDS MATCHES "^(core|loopback|win)$")
    message(FATAL_ERROR "brisvane_add_test(${name}): NEEDS must be core, loopback or win, not '${T_NEEDS}'")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE brisvane_test_main ${T_LIBS})
  if(BRISVANE_WINDOWS)
    set(prefix "wine")
  else()
    set(prefix "native")
  endif()
  add_test(NAME ${prefix}.${T_NEEDS}.${name} COMMAND ${name} ${T_ARGS})
  set_tests_properties(${prefix}.${T_NEEDS}.${name} PROPERTIES LABELS "${T_NEEDS}" TIMEOUT 600
                       ENVIRONMENT "BRISVANE_TEST_NAME=${prefix}.${T_NEEDS}.${name}")
endfunction()
