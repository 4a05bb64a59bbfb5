# The view's tests drive the controls with QtTest's synthetic input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_view PRIVATE Qt6::Test)

# The texts' room again under the Japanese locale, whose date formats and fonts differ; the
# cases skip themselves where the locale is not generated.
gtest_discover_tests(test_view TEST_PREFIX "view.ja_JP." TEST_FILTER "TextsShownWhole.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "LC_ALL=set:ja_JP.UTF-8" TIMEOUT 900)
# And in English, the captions of every desktop whose language is not Japanese, under an English
# locale.
gtest_discover_tests(test_view TEST_PREFIX "view.en_US." TEST_FILTER "TextsShownWhole.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 EXTRA_ARGS --captions=en
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "LC_ALL=set:en_US.UTF-8" TIMEOUT 900)

# The picture and the view tools on screens of other densities: the same cases at a device pixel
# ratio of 2, 1.5 and 1.25, where each picture pixel must still land on one screen pixel and zoom
# and pan must keep to the pointer in the screen's pixels.
foreach(ratio 2 1.5 1.25)
    gtest_discover_tests(test_view TEST_PREFIX "view.ratio${ratio}." TEST_FILTER "DenseScreen.*:ViewToolsTest.*"
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=${ratio}" TIMEOUT 900)
endforeach()

# Two screens side by side, the larger one on the right and not the primary: the window is
# sized and made full screen on the screen it is on.
set(two_screens ${CMAKE_CURRENT_BINARY_DIR}/two-screens.json)
file(WRITE ${two_screens} "{ \"screens\": [\n"
    "  { \"name\": \"left\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 1024, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 },\n"
    "  { \"name\": \"right\", \"x\": 1280, \"y\": 0, \"width\": 1920, \"height\": 1080, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 }\n"
    "] }\n")
gtest_discover_tests(test_view TEST_PREFIX "view.twoScreens." TEST_FILTER "TwoScreens.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "VANTIRO_TEST_SCREENS=${two_screens}" TIMEOUT 900)
