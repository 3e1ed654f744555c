# The language switch on QtCore alone, so that meter-log (no widgets) puts
# itself into English the same way the window does.
add_library(meter_language STATIC language_switcher.cpp)
target_include_directories(meter_language PUBLIC ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(meter_language PUBLIC Qt6::Core)
meter_warnings(meter_language)
