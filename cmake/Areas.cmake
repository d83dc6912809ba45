# Helpers that keep every area's CMakeLists short.
#
#   qov_area(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#       A static library qov_<name> (alias qov::<name>) with the project include root.
#   qov_test(<name> SOURCES ... [DEPS ...] [LABELS ...])
#       One GoogleTest executable per area, its tests discovered by ctest.
#   qov_bench(<name> SOURCES ... [DEPS ...])
#       One Google Benchmark executable per area; never part of the test run.

set(QOV_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/libraries)
set(QOV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QOV_WERROR)
    list(APPEND QOV_WARNINGS -Werror)
endif()

function(qov_area name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(qov_${name} STATIC ${A_SOURCES})
    add_library(qov::${name} ALIAS qov_${name})
    target_include_directories(qov_${name} PUBLIC ${QOV_INCLUDE_ROOT} ${PROJECT_BINARY_DIR}/libraries)
    target_compile_options(qov_${name} PRIVATE ${QOV_WARNINGS})
    target_link_libraries(qov_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

function(qov_test name)
    if(NOT QOV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(test_${name} ${A_SOURCES})
    target_compile_options(test_${name} PRIVATE ${QOV_WARNINGS})
    target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
    set(props)
    if(A_LABELS)
        set(props PROPERTIES LABELS "${A_LABELS}")
    endif()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST ${props})
endfunction()

function(qov_bench name)
    if(NOT QOV_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(bench_${name} ${A_SOURCES})
    target_compile_options(bench_${name} PRIVATE ${QOV_WARNINGS})
    target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
