# meter_gtest(NAME SOURCES... LIBS ...): a GoogleTest executable registered with CTest.
include(GoogleTest)

# Tests include the project from src/, as the libraries do, and their shared
# helpers by a path from the test's own file ("../support/serial_pty.h"):
# src/ stays the one include folder.

function(meter_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meter::base ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  meter_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# meter_qtest(NAME SOURCES... LIBS ... [BOTH_READERS] [ON_CALLER_TOO]): a QtTest
# executable run offscreen under CTest. With BOTH_READERS it runs twice, once on
# each serial reader: NAME on the POSIX one, NAME_qt_reader on Qt SerialPort's.
# With ON_CALLER_TOO once more as NAME_on_caller, where the test's links read on
# the test's own thread (METER_TEST_READ_ON_CALLER), as meter-log's do.
function(meter_qtest name)
  cmake_parse_arguments(ARG "BOTH_READERS;ON_CALLER_TOO" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meter::base ${ARG_LIBS} Qt6::Test)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  meter_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(runs ${name})
  if(ARG_BOTH_READERS)
    list(APPEND runs ${name}_qt_reader)
  endif()
  if(ARG_ON_CALLER_TOO)
    list(APPEND runs ${name}_on_caller)
  endif()
  foreach(run IN LISTS runs)
    # The settings path shows in the status bar: the second run's is no longer
    # than the first's, so both lay it out alike.
    set(reader posix)
    set(config ${name}-config)
    set(caller "")
    if(run MATCHES "_qt_reader$")
      set(reader qt)
      set(config ${name}-qt)
    elseif(run MATCHES "_on_caller$")
      set(config ${name}-cal)
      set(caller ";METER_TEST_READ_ON_CALLER=1")
    endif()
    # UUCP lock files are named after the device alone: two runs at once that
    # each open a ttyUSB9 of their own would find each other's in one folder.
    set(locks ${CMAKE_CURRENT_BINARY_DIR}/${config}-locks)
    file(MAKE_DIRECTORY ${locks})
    # The window's language follows the locale when nothing is stored: the
    # tests run in the C locale whatever the developer's is.
    add_test(NAME ${run} COMMAND ${name})
    set_tests_properties(${run} PROPERTIES
      ENVIRONMENT "LC_ALL=;LC_MESSAGES=;LANG=C.UTF-8;QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${config};METER_SERIAL_READER=${reader};METER_SERIAL_LOCK_DIR=${locks}${caller}"
      TIMEOUT ${ARG_TIMEOUT})
  endforeach()
endfunction()
