# The translations' guard runs lupdate over the program's sources against a copy of the .ts file.
target_compile_definitions(test_app PRIVATE VANTIRO_LUPDATE="$<TARGET_FILE:Qt6::lupdate>")
