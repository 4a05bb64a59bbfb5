# Helpers of the decoding tests; they live in helpers/ so the folder's glob does not take them
# into test_cache.
#   decode_probe: the child process of the corpus and stress tests (Corpus*, Stress*);
#   two plug-in modules named IFJPEGX.SPI in folders of their own: one that lacks GetPicture,
#   and one whose results the test scripts (Plugin*, Decoding*).
set(decode_helpers ${CMAKE_CURRENT_SOURCE_DIR}/cache/helpers)
add_executable(decode_probe ${decode_helpers}/DecodeProbe.cpp)
target_link_libraries(decode_probe PRIVATE vantiro_core)
target_compile_definitions(decode_probe PRIVATE VANTIRO_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins")

foreach(kind Incomplete Scripted)
    string(TOLOWER ${kind} folder)
    add_library(plugin_${folder} MODULE ${decode_helpers}/${kind}Plugin.cpp ${CMAKE_SOURCE_DIR}/codecs/GlobalMemory.cpp)
    target_include_directories(plugin_${folder} PRIVATE ${CMAKE_SOURCE_DIR})
    set_target_properties(plugin_${folder} PROPERTIES
        PREFIX "" OUTPUT_NAME "IFJPEGX" SUFFIX ".SPI"
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugin-${folder}
        CXX_VISIBILITY_PRESET hidden)
endforeach()

if(TARGET test_cache)
    add_dependencies(test_cache decode_probe plugin_incomplete plugin_scripted)
    target_compile_definitions(test_cache PRIVATE
        VANTIRO_DECODE_PROBE="$<TARGET_FILE:decode_probe>"
        VANTIRO_INCOMPLETE_PLUGIN_DIR="${CMAKE_CURRENT_BINARY_DIR}/plugin-incomplete"
        VANTIRO_SCRIPTED_PLUGIN_DIR="${CMAKE_CURRENT_BINARY_DIR}/plugin-scripted")
endif()
