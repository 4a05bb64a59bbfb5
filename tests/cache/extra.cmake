# decode_probe: the child process of the corpus and stress tests (tests/cache/Corpus*,
# Stress*). It lives in probe/ so the folder's glob does not take it into test_cache.
add_executable(decode_probe ${CMAKE_CURRENT_SOURCE_DIR}/cache/probe/DecodeProbe.cpp)
target_link_libraries(decode_probe PRIVATE vantiro_core)
target_compile_definitions(decode_probe PRIVATE VANTIRO_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins")
if(TARGET test_cache)
    add_dependencies(test_cache decode_probe)
    target_compile_definitions(test_cache PRIVATE VANTIRO_DECODE_PROBE="$<TARGET_FILE:decode_probe>")
endif()
