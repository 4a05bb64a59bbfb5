# A module the settings test preloads into the program to kill it at a chosen replacement of
# its settings file; in helpers/ so the folder's glob does not take it into test_e2e.
add_library(kill_at_rename MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/helpers/KillAtRename.cpp)
target_link_libraries(kill_at_rename PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(kill_at_rename PROPERTIES CXX_VISIBILITY_PRESET hidden)
# The window driven by commands on standard input, for the tests on a compositor that takes no
# input of theirs (in helpers/ as well).
add_executable(window_driver ${CMAKE_CURRENT_SOURCE_DIR}/e2e/helpers/WindowDriver.cpp)
target_link_libraries(window_driver PRIVATE vantiro_core)
if(TARGET test_e2e)
    add_dependencies(test_e2e kill_at_rename window_driver)
    target_compile_definitions(test_e2e PRIVATE VANTIRO_KILL_AT_RENAME="$<TARGET_FILE:kill_at_rename>"
        VANTIRO_WINDOW_DRIVER="$<TARGET_FILE:window_driver>")
endif()
# The captions as the program shows them on a test X server, in the language of the desktop
# the test gives it.
add_executable(captions_probe ${CMAKE_CURRENT_SOURCE_DIR}/e2e/helpers/CaptionsProbe.cpp)
target_link_libraries(captions_probe PRIVATE vantiro_core)
if(TARGET test_e2e)
    add_dependencies(test_e2e captions_probe)
    target_compile_definitions(test_e2e PRIVATE VANTIRO_CAPTIONS_PROBE="$<TARGET_FILE:captions_probe>")
endif()
