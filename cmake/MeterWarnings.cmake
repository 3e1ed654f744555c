# meter_warnings(TARGET): the warnings every target of ours is built with; with
# METER_WERROR (on in CI) they are errors. Per target rather than global, so a
# user's own flags and the third-party code we build against stay untouched.
option(METER_WERROR "Treat compiler warnings as errors" OFF)
function(meter_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wold-style-cast)
  if(METER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
