# The dialogs' tests drive widgets with QtTest, and launch a small program of their own that
# records the arguments it receives.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_dialogs PRIVATE Qt6::Test)

add_executable(vantiro_record_args ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/helpers/RecordArgs.cpp)
add_dependencies(test_dialogs vantiro_record_args)
target_compile_definitions(test_dialogs PRIVATE
    VANTIRO_RECORD_ARGS_EXE="$<TARGET_FILE:vantiro_record_args>")

# The texts' room again under the Japanese locale, whose fonts differ; the cases skip
# themselves where the locale is not generated.
gtest_discover_tests(test_dialogs TEST_PREFIX "dialogs.ja_JP." TEST_FILTER "TextsShownWhole.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "LC_ALL=set:ja_JP.UTF-8" TIMEOUT 900)
# And in English, the captions of every desktop whose language is not Japanese, under an English
# locale.
gtest_discover_tests(test_dialogs TEST_PREFIX "dialogs.en_US." TEST_FILTER "TextsShownWhole.*"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 EXTRA_ARGS --captions=en
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "LC_ALL=set:en_US.UTF-8" TIMEOUT 900)
