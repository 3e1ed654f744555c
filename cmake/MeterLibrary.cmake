# meter_library(NAME [SOURCES ...] [LINKS ...] [PRIVATE_LINKS ...] [AUTOMOC]):
# the one library target of a folder under src/, named meter_NAME with the
# alias meter::NAME. Its includes are rooted at src/ through meter::base, so
# an include names the folder it comes from; no library adds a folder of its
# own. Without SOURCES it is a header-only (INTERFACE) library.
function(meter_library name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  set(target meter_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC meter::base ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    meter_warnings(${target})
    if(ARG_AUTOMOC)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE meter::base ${ARG_LINKS})
  endif()
  add_library(meter::${name} ALIAS ${target})
endfunction()

# meter_program(NAME SOURCES ... LINKS ...): one of the installed programs,
# built into bin/ of the build folder.
function(meter_program name)
  cmake_parse_arguments(ARG "AUTOMOC" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  meter_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  if(ARG_AUTOMOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
