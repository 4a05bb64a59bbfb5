# The view's tests drive the controls with QtTest's synthetic input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_view PRIVATE Qt6::Test)

# The texts' room again under the Japanese locale, whose date formats and fonts differ; the
# cases skip themselves where the locale is not generated.
gtest_discover_tests(test_view TEST_PREFIX "view.ja_JP." TEST_FILTER "TextsShownWhole.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=ja_JP.UTF-8" TIMEOUT 900)
