# The dialogs' tests drive widgets with QtTest, and launch a small program of their own that
# records the arguments it receives.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_dialogs PRIVATE Qt6::Test)

add_executable(vantiro_record_args ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/helpers/RecordArgs.cpp)
add_dependencies(test_dialogs vantiro_record_args)
target_compile_definitions(test_dialogs PRIVATE
    VANTIRO_RECORD_ARGS_EXE="$<TARGET_FILE:vantiro_record_args>")
