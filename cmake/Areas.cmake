# Helpers that keep every area's CMakeLists short.
#
#   qov_area(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#       A static library qov_<name> (alias qov::<name>) with the project include root.
#   qov_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [OWN_MAIN])
#       One GoogleTest executable per area, its tests discovered by ctest, with the shared
#       test main (core/testsupport/TestMain.cpp). OWN_MAIN links GoogleTest without a
#       main, for tests that bring one (an event loop, for example).
#   qov_test_batch(<name> <size>) / qov_test_pairs(<name> <source>...)
#       Another unity batch size for test_<name>, or only the given sources in pairs.
#   qov_bench(<name> SOURCES ... [DEPS ...] [GL])
#       One Google Benchmark executable per area, run once at its smallest size by the
#       tests (label benchsmoke; GL: it needs a display, label gl too).
#   qov_automoc(<target>)
#       moc for a target whose sources are globbed (see its comment below). Any target with
#       AUTOMOC ON in a folder that uses these helpers runs moc per file (Moc.cmake).
#   qov_glob_folders(<out> <folder>...)
#       The .cpp and .h files of the given sub-folders of the current source folder (an area
#       that groups its files by domain), in `out`; re-globbed at build time.

set(QOV_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/libraries)
include(${CMAKE_CURRENT_LIST_DIR}/Moc.cmake)

# Unity builds: the sources of each library and test executable compile in batches, so that
# the headers they share are parsed and their templates instantiated and optimised once per
# batch. A source that cannot share a batch (a helper of the same name in an anonymous
# namespace as another source's, say) sets SKIP_UNITY_BUILD_INCLUSION with a one-line reason
# beside it; a target whose sources mostly cannot calls qov_no_unity(<target> <reason>).
set(QOV_UNITY_BATCH 8 CACHE STRING "Sources per unity batch of libraries (1: no unity build)")
set(QOV_TEST_UNITY_BATCH 4 CACHE STRING "Sources per unity batch of tests (1: no unity build)")
# Tests' own code compiles at -Og: the libraries under test keep the build type's level.
set(QOV_TEST_OPTIMIZE -Og CACHE STRING "Optimisation of test sources outside Debug builds")
set(QOV_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QOV_WERROR)
    list(APPEND QOV_WARNINGS -Werror)
endif()

# Every test has a time-out, so that a hang fails that test by name instead of running into
# CI's own limit: a default for the suite, longer for the labels that start peers or a
# display, and longer again in the sanitizer builds, which run several times slower.
set(QOV_TEST_TIMEOUT 60 CACHE STRING "ctest time-out (s) of one test")
set(QOV_TEST_TIMEOUT_LONG 240 CACHE STRING "ctest time-out (s) of one test labelled net or gl")
if(QOV_SANITIZE)
    math(EXPR QOV_TEST_TIMEOUT "${QOV_TEST_TIMEOUT} * 4")
    math(EXPR QOV_TEST_TIMEOUT_LONG "${QOV_TEST_TIMEOUT_LONG} * 4")
endif()

# The time-out of a test with the given labels, in `out`.
function(qov_test_timeout out)
    set(seconds ${QOV_TEST_TIMEOUT})
    foreach(label IN LISTS ARGN)
        if(label STREQUAL "net" OR label STREQUAL "gl")
            set(seconds ${QOV_TEST_TIMEOUT_LONG})
        endif()
    endforeach()
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()

function(qov_area name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(qov_${name} STATIC ${A_SOURCES})
    add_library(qov::${name} ALIAS qov_${name})
    target_include_directories(qov_${name} PUBLIC ${QOV_INCLUDE_ROOT} ${PROJECT_BINARY_DIR}/libraries)
    target_compile_options(qov_${name} PRIVATE ${QOV_WARNINGS})
    target_link_libraries(qov_${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    qov_unity(qov_${name} ${QOV_UNITY_BATCH})
    qov_moc_defer()
endfunction()

function(qov_unity target batch)
    if(batch GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
        # In a batch every source is an included file, where GCC takes an Impl with members
        # of anonymous-namespace types for a header's.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# Sources per unity batch of test_<name> when it differs from QOV_TEST_UNITY_BATCH: larger for
# test sources that are light, where each batch's shared headers cost more than its tests.
function(qov_test_batch name batch)
    if(TARGET test_${name} AND QOV_TEST_UNITY_BATCH GREATER 1)
        qov_unity(test_${name} ${batch})
    endif()
endfunction()

# Only the given sources of test_<name> share units, two by two in the order given; the others
# compile alone. For tests whose sources mostly cannot share a batch.
function(qov_test_pairs name)
    if(NOT TARGET test_${name} OR QOV_TEST_UNITY_BATCH LESS 2)
        return()
    endif()
    qov_unity(test_${name} 2)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD_MODE GROUP)
    set(index 0)
    foreach(source IN LISTS ARGN)
        math(EXPR pair "${index} / 2")
        set_source_files_properties(${source} TARGET_DIRECTORY test_${name}
                                    PROPERTIES UNITY_GROUP pair${pair})
        math(EXPR index "${index} + 1")
    endforeach()
endfunction()

function(qov_no_unity target reason)
    if(TARGET ${target})
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    endif()
endfunction()

# One precompiled header for every test (testsupport/TestPch.h): the standard, GoogleTest and
# Boost headers and the enum and record declarations that nearly every test unit parses,
# parsed once; a test unit takes about a tenth less CPU. No Qt header: its keyword macros
# would reach units that use the same words as names. GCC takes a precompiled header only
# from a compile with the same code-generation options, so a test target with options of its
# own parses the headers itself. Made before the areas are added (qov_test_pch_owner).
set(QOV_TEST_PCH ON CACHE BOOL "Tests share one precompiled header")

function(qov_test_pch_owner)
    # Not yet tried in the sanitizer builds: they parse the headers in every unit as before.
    if(NOT QOV_TEST_PCH OR NOT QOV_BUILD_TESTS OR QOV_SANITIZE)
        return()
    endif()
    add_library(qov_test_pch OBJECT ${PROJECT_SOURCE_DIR}/libraries/core/testsupport/PchOwner.cpp)
    target_compile_options(qov_test_pch PRIVATE ${QOV_WARNINGS} $<$<NOT:$<CONFIG:Debug>>:${QOV_TEST_OPTIMIZE}>)
    target_include_directories(qov_test_pch PRIVATE ${QOV_INCLUDE_ROOT})
    target_link_libraries(qov_test_pch PRIVATE GTest::gtest Boost::headers)
    target_precompile_headers(qov_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/libraries/core/testsupport/TestPch.h)
endfunction()

# At the end of the test's folder, once its options are final: the test reuses the shared
# precompiled header when its compile options, warnings aside, are the owner's.
function(qov_test_use_pch target)
    get_target_property(mine ${target} COMPILE_OPTIONS)
    get_target_property(owner qov_test_pch COMPILE_OPTIONS)
    foreach(list mine owner)
        list(FILTER ${list} EXCLUDE REGEX "-W")
    endforeach()
    if(mine STREQUAL owner)
        target_precompile_headers(${target} REUSE_FROM qov_test_pch)
        # The header's own usage requirements (Boost's definition among them).
        target_link_libraries(${target} PRIVATE Boost::headers)
        # A precompiled header that GCC refuses fails the build instead of going unnoticed.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Winvalid-pch>)
    endif()
endfunction()

function(qov_test name)
    if(NOT QOV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(A "OWN_MAIN" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(test_${name} ${A_SOURCES})
    target_compile_options(test_${name} PRIVATE ${QOV_WARNINGS}
                           $<$<NOT:$<CONFIG:Debug>>:${QOV_TEST_OPTIMIZE}>)
    qov_unity(test_${name} ${QOV_TEST_UNITY_BATCH})
    if(TARGET qov_test_pch)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL qov_test_use_pch [[test_${name}]])")
    endif()
    qov_moc_defer()
    if(A_OWN_MAIN)
        set(gtest_lib GTest::gtest)
    else()
        set(gtest_lib qov::testmain)
    endif()
    target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gmock ${gtest_lib} Threads::Threads)
    qov_test_timeout(timeout ${A_LABELS})
    set(props PROPERTIES TIMEOUT ${timeout})
    # The discovery hands a list-valued property on as separate words, where labels past the
    # first would be lost: the first goes with the properties, the whole list comes after.
    if(A_LABELS)
        list(GET A_LABELS 0 label)
        list(APPEND props LABELS ${label})
    endif()
    # The same suppressions that tools/test.sh exports, for a ctest run by hand.
    if(QOV_SANITIZE STREQUAL "thread")
        list(APPEND props ENVIRONMENT "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
    elseif(QOV_SANITIZE)
        list(APPEND props ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
    endif()
    # Listing a program's tests is bounded too: on a busy machine a sanitizer's program can
    # take well past the 5 s that the discovery allows by default just to start.
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${props})
    list(LENGTH A_LABELS labels)
    if(labels GREATER 1)
        # Run after the discovery's file, which lists the tests once the program is built.
        set(file "${CMAKE_CURRENT_BINARY_DIR}/test_${name}_labels.cmake")
        file(WRITE "${file}" "if(test_${name}_TESTS)\n"
             "  set_tests_properties(\${test_${name}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
    endif()
endfunction()

# OpenCV's video module, whose built-in MJPEG reader reads written AVI files back in the
# export tests: required with the tests, so that none is left out with a warning only
# (tools/install-deps.sh installs it). Sets QOV_OPENCV_INCLUDE, _CORE and _VIDEOIO.
function(qov_require_opencv_video)
    find_path(QOV_OPENCV_INCLUDE opencv2/videoio.hpp PATH_SUFFIXES opencv4)
    find_library(QOV_OPENCV_CORE opencv_core)
    find_library(QOV_OPENCV_VIDEOIO opencv_videoio)
    if(NOT QOV_OPENCV_INCLUDE OR NOT QOV_OPENCV_CORE OR NOT QOV_OPENCV_VIDEOIO)
        message(FATAL_ERROR "OpenCV's video module is missing, which the AVI read-back tests "
                            "need: bash tools/install-deps.sh installs it")
    endif()
endfunction()

function(qov_bench name)
    if(NOT QOV_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "GL" "" "SOURCES;DEPS" ${ARGN})
    add_executable(bench_${name} ${A_SOURCES})
    target_compile_options(bench_${name} PRIVATE ${QOV_WARNINGS})
    target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark_main)
    target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    qov_unity(bench_${name} ${QOV_UNITY_BATCH})
    qov_moc_defer()
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    # Each benchmark family at its smallest size over two or more iterations, so that one that
    # errors, at once or from its second pass on, fails the tests.
    if(QOV_BUILD_TESTS)
        add_test(NAME benchsmoke.${name}
                 COMMAND bash ${PROJECT_SOURCE_DIR}/tools/bench-smoke.sh $<TARGET_FILE:bench_${name}>)
        # GL: the benchmark needs a display, so it runs with the tests labelled gl.
        set(labels benchsmoke)
        if(A_GL)
            list(APPEND labels gl)
        endif()
        qov_test_timeout(timeout ${labels})
        set_tests_properties(benchsmoke.${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
    endif()
endfunction()

function(qov_glob_folders out)
    set(patterns)
    foreach(folder IN LISTS ARGN)
        list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    endforeach()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# Runs moc for a target whose sources are globbed: its files are chosen when CMake
# configures (Moc.cmake), and a glob that finds a new file configures again.
function(qov_automoc target)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    qov_moc_defer()
endfunction()

# The TLS identity `name` that the processes of `test` share, made once per build tree into
# the directory the test reads as QOV_TEST_IDENTITY_DIR.
function(qov_test_identity test name)
    if(NOT TARGET ${test})
        return()
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/test-identity)
    add_custom_command(
        OUTPUT ${dir}/pri.pem ${dir}/tls.crt
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
        COMMAND qov_make_test_identity ${dir} ${name}
        DEPENDS qov_make_test_identity
        COMMENT "Making the shared identity of ${test}"
        VERBATIM)
    add_custom_target(${test}_identity DEPENDS ${dir}/pri.pem ${dir}/tls.crt)
    target_compile_definitions(${test} PRIVATE QOV_TEST_IDENTITY_DIR="${dir}")
    add_dependencies(${test} ${test}_identity)
endfunction()
