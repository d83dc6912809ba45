# The fuzz targets of the application layer's outside input. Each target is one source
# defining LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize when it needs one). With clang
# and the sanitizers it becomes the libFuzzer program fuzz_app_<name>; in every test build
# its kept corpus (tools/fuzz/corpus/<name>) replays through the same source as the test
# fuzzcorpus_<name> (label fuzzcorpus), so a finding once fixed stays fixed without the fuzzer.
#
#   qov_fuzz_app(<name> SOURCE <file> DEPS <targets> [INSTRUMENT <libraries>]
#                [ASAN_OPTIONS <options>])
#       INSTRUMENT: the libraries whose code gives the fuzzer its coverage feedback.
#       ASAN_OPTIONS: what the replay needs in a sanitizer build, as tools/fuzz/options.sh
#       gives the fuzzer.

find_package(DCMTK CONFIG REQUIRED)
find_package(Qt5 COMPONENTS Core REQUIRED)

set(QOV_FUZZ_BUILD OFF)
if(QOV_SANITIZE AND NOT QOV_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(QOV_FUZZ_BUILD ON)
    add_custom_target(fuzz_app)
endif()
set(qov_fuzz_corpus_root ${CMAKE_CURRENT_LIST_DIR}/corpus)
# The replaying main, compiled once for all corpus tests.
if(QOV_BUILD_TESTS)
    add_library(qov_corpus_replay OBJECT ${CMAKE_CURRENT_LIST_DIR}/CorpusReplay.cpp)
    target_compile_options(qov_corpus_replay PRIVATE ${QOV_WARNINGS})
endif()

function(qov_fuzz_app name)
    cmake_parse_arguments(A "" "SOURCE;ASAN_OPTIONS" "DEPS;INSTRUMENT" ${ARGN})
    set(source ${CMAKE_CURRENT_LIST_DIR}/${A_SOURCE})
    if(QOV_FUZZ_BUILD)
        foreach(library IN LISTS A_INSTRUMENT)
            get_property(flagged TARGET ${library} PROPERTY QOV_FUZZ_INSTRUMENTED)
            if(NOT flagged)
                target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
                set_property(TARGET ${library} PROPERTY QOV_FUZZ_INSTRUMENTED ON)
            endif()
        endforeach()
        add_executable(fuzz_app_${name} ${source})
        target_compile_options(fuzz_app_${name} PRIVATE ${QOV_WARNINGS} -fsanitize=fuzzer)
        target_link_options(fuzz_app_${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(fuzz_app_${name} PRIVATE ${A_DEPS})
        set_target_properties(fuzz_app_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                          ${PROJECT_BINARY_DIR}/fuzz)
        add_dependencies(fuzz_app fuzz_app_${name})
    endif()
    if(QOV_BUILD_TESTS)
        add_executable(fuzzcorpus_${name} ${source})
        target_compile_options(fuzzcorpus_${name} PRIVATE ${QOV_WARNINGS})
        target_link_libraries(fuzzcorpus_${name} PRIVATE ${A_DEPS} qov_corpus_replay)
        add_test(NAME fuzzcorpus_${name}
                 COMMAND fuzzcorpus_${name} ${qov_fuzz_corpus_root}/${name})
        set(environment "")
        if(QOV_SANITIZE STREQUAL "thread")
            set(environment "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/tsan.supp")
        elseif(QOV_SANITIZE)
            set(environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
            if(A_ASAN_OPTIONS)
                list(APPEND environment "ASAN_OPTIONS=${A_ASAN_OPTIONS}")
            endif()
        endif()
        qov_test_timeout(timeout fuzzcorpus)
        set_tests_properties(fuzzcorpus_${name} PROPERTIES LABELS fuzzcorpus TIMEOUT ${timeout}
                                                           ENVIRONMENT "${environment}")
    endif()
endfunction()

# In the order of the radio's reach: over the air first, then the scanner's Wi-Fi, the
# cloud and DICOM peers, and files.
qov_fuzz_app(ble_channel SOURCE BleChannelFuzz.cpp DEPS qov::bluetooth
             INSTRUMENT qov_bluetooth qov_comm qov_probe)
qov_fuzz_app(advert SOURCE AdvertFuzz.cpp DEPS qov::bluetooth INSTRUMENT qov_bluetooth)
qov_fuzz_app(network_report SOURCE NetworkReportFuzz.cpp DEPS qov::probe INSTRUMENT qov_probe)
qov_fuzz_app(frame SOURCE FrameFuzz.cpp DEPS qov::imageutilities qov::driverhooks
             INSTRUMENT qov_imageutilities qov_driverhooks qov_image)
qov_fuzz_app(stored_frame SOURCE StoredFrameFuzz.cpp DEPS qov::gui_patient
             INSTRUMENT qov_gui_patient qov_imageutilities)
qov_fuzz_app(cloud_reply SOURCE CloudReplyFuzz.cpp DEPS qov::gui_cloud INSTRUMENT qov_gui_cloud
             ASAN_OPTIONS detect_leaks=0)
qov_fuzz_app(worklist SOURCE WorklistFuzz.cpp DEPS qov::dicom DCMTK::dcmdata DCMTK::oflog
             INSTRUMENT qov_dicom ASAN_OPTIONS allocator_may_return_null=1:max_allocation_size_mb=256)
qov_fuzz_app(stored_record SOURCE StoredRecordFuzz.cpp DEPS qov::gui_cloud qov::usersettings
             INSTRUMENT qov_gui_cloud qov_usersettings qov_metaqt ASAN_OPTIONS detect_leaks=0)
qov_fuzz_app(protocol SOURCE ProtocolFuzz.cpp DEPS qov::exam_models INSTRUMENT qov_exam_models)
qov_fuzz_app(pictogram SOURCE PictogramFuzz.cpp DEPS qov::process INSTRUMENT qov_process)
qov_fuzz_app(boot_version SOURCE BootVersionFuzz.cpp DEPS qov::zip Qt5::Core INSTRUMENT qov_zip)
qov_fuzz_app(translation SOURCE TranslationFuzz.cpp DEPS qov::translation
             INSTRUMENT qov_translation)

if(QOV_FUZZ_BUILD)
    add_executable(fuzz_app_seeds ${CMAKE_CURRENT_LIST_DIR}/AppSeeds.cpp)
    target_compile_options(fuzz_app_seeds PRIVATE ${QOV_WARNINGS})
    target_link_libraries(fuzz_app_seeds PRIVATE qov::bluetooth qov::imageutilities qov::dicom
                                                 qov::usersettings qov::process qov::zip
                                                 DCMTK::dcmdata)
    set_target_properties(fuzz_app_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                    ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzz_app fuzz_app_seeds)

    # The translation seeds are tables made by lrelease from the translation tests' sources
    # and one of the fuzzer's own with plural forms.
    find_program(QOV_LRELEASE NAMES lrelease lrelease-qt5 REQUIRED)
    file(GLOB table_sources ${PROJECT_SOURCE_DIR}/libraries/gui/translation/tests/fixtures/*/*.ts
         ${CMAKE_CURRENT_LIST_DIR}/seeds/*.ts)
    set(table_folder ${PROJECT_BINARY_DIR}/fuzz-corpus/translation)
    set(tables "")
    foreach(source IN LISTS table_sources)
        get_filename_component(folder ${source} DIRECTORY)
        get_filename_component(kind ${folder} NAME)
        get_filename_component(full ${source} NAME)
        string(REGEX REPLACE "\\.ts$" ".qm" table ${kind}-${full})
        add_custom_command(OUTPUT ${table_folder}/${table}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${table_folder}
            COMMAND ${QOV_LRELEASE} -silent ${source} -qm ${table_folder}/${table}
            DEPENDS ${source} VERBATIM)
        list(APPEND tables ${table_folder}/${table})
    endforeach()
    add_custom_target(fuzz_app_translation_seeds DEPENDS ${tables})
    add_dependencies(fuzz_app fuzz_app_translation_seeds)
endif()
