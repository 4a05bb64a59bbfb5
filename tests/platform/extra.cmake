# The frame probe's tests run a small program of their own on the X servers they start: the
# question to the window manager is asked before Qt starts, or on Qt's connection.
add_executable(frame_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/helpers/FrameProbe.cpp)
target_link_libraries(frame_probe PRIVATE vantiro_core)
add_dependencies(test_platform frame_probe)
target_compile_definitions(test_platform PRIVATE VANTIRO_FRAME_PROBE="$<TARGET_FILE:frame_probe>")

# The trash's tests run the trash as another user (permission bits mean nothing to root).
add_executable(trash_probe ${CMAKE_CURRENT_SOURCE_DIR}/platform/helpers/TrashProbe.cpp)
target_link_libraries(trash_probe PRIVATE vantiro_core)
add_dependencies(test_platform trash_probe)
target_compile_definitions(test_platform PRIVATE VANTIRO_TRASH_PROBE="$<TARGET_FILE:trash_probe>")
