# The view's tests drive the controls with QtTest's synthetic input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_view PRIVATE Qt6::Test)
