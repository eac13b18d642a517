# Included at the top-level project() of a fuzzing configuration (CMAKE_PROJECT_TOP_LEVEL_INCLUDES, set by
# scripts/fuzz) so that the fuzz targets are defined at the end of the top-level CMakeLists.txt without it
# having to know about them; does nothing when the top level adds tests/fuzz itself.
function(framelight_add_fuzz_targets)
    if(NOT TARGET printform_fuzzer)
        # A deferred call may not add a subdirectory; the file is written to be included as well.
        include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CMakeLists.txt)
    endif()
endfunction()
cmake_language(DEFER CALL framelight_add_fuzz_targets)
