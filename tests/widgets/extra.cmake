# The widgets' tests drive the controls with QtTest.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_widgets PRIVATE Qt6::Test)
