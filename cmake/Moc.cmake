# moc without AUTOMOC: one build step per file that declares a Qt meta-object.
#
# AUTOMOC runs moc with the compiler's own include directories, so that every moc run
# preprocesses the standard library once more, and it adds a step per target that rescans
# every source. Here moc runs once per header or source that declares Q_OBJECT, Q_GADGET or
# Q_NAMESPACE, with the target's include directories but not the compiler's nor the
# system's; its dependency file lists what it read.
#
# The output keeps AUTOMOC's names and is found through the target's include path: a
# class's source includes "moc_<Header>.cpp" at its end, a source that declares a class
# itself includes "<Source>.moc". The output of a header without a source of the same name
# compiles on its own.
#
# The files are chosen when CMake configures: a header that gains Q_OBJECT later needs
# cmake to run again (any change to the target's CMakeLists.txt does it).
#
# Every directory that defines targets through the helpers of Areas.cmake converts its
# targets with AUTOMOC ON at its end (qov_moc_defer); the rest keep AUTOMOC.

set(QOV_MOC_PREDEFS ${PROJECT_BINARY_DIR}/qov_moc/moc_predefs.h)
if(NOT EXISTS ${QOV_MOC_PREDEFS} OR NOT QOV_MOC_PREDEFS_COMPILER STREQUAL CMAKE_CXX_COMPILER)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/qov_moc)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ -std=c++17 /dev/null
                    OUTPUT_FILE ${QOV_MOC_PREDEFS} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Could not list the compiler's predefined macros for moc")
    endif()
    set(QOV_MOC_PREDEFS_COMPILER ${CMAKE_CXX_COMPILER} CACHE INTERNAL "")
endif()

# Registers the conversion of the current directory's targets, once per directory.
function(qov_moc_defer)
    get_directory_property(done QOV_MOC_DEFERRED)
    if(NOT done)
        set_directory_properties(PROPERTIES QOV_MOC_DEFERRED ON)
        cmake_language(DEFER CALL qov_moc_directory)
    endif()
endfunction()

function(qov_moc_directory)
    get_directory_property(targets BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(automoc ${target} AUTOMOC)
        if(automoc)
            qov_moc_target(${target})
        endif()
    endforeach()
endfunction()

# Whether `file` declares a meta-object: `out` is ON or OFF.
function(qov_moc_declares out file macros)
    file(STRINGS ${file} hits REGEX "^[ \t]*(${macros})([ \t]|$)" LIMIT_COUNT 1)
    if(hits)
        set(${out} ON PARENT_SCOPE)
    else()
        set(${out} OFF PARENT_SCOPE)
    endif()
endfunction()

function(qov_moc_target target)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)

    # The header beside each source counts as the target's, as with AUTOMOC.
    set(files)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR source MATCHES "\\.(qrc|moc)$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        if(path MATCHES "^${PROJECT_BINARY_DIR}/")
            continue()
        endif()
        list(APPEND files ${path})
        if(path MATCHES "\\.cpp$")
            string(REGEX REPLACE "\\.cpp$" ".h" header ${path})
            if(EXISTS ${header})
                list(APPEND files ${header})
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)

    # Options: the target's include directories and definitions, and the compiler's
    # predefined macros. The system directory stays out: what moc would read there (the
    # standard library, Boost, test frameworks) declares no meta-object of ours, and the one
    # use of Boost's preprocessor macros is hidden from moc (core/enums/Declare.h).
    set(params ${out_dir}/moc_params)
    # Without the moc output folders: a source's own "<Source>.moc", found there, would become
    # a dependency of the step that writes it (a cycle from the second run on).
    set(includes "$<REMOVE_DUPLICATES:$<FILTER:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,EXCLUDE,_moc$>>")
    set(definitions "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>>")
    file(GENERATE OUTPUT ${params}
         CONTENT "$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>\n>$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>--include\n${QOV_MOC_PREDEFS}\n")

    # A folder built before the moc output folders left moc's search path holds dependency
    # files in which a source's "<Source>.moc" depends on itself, a cycle ninja refuses before
    # running anything: dropping CMake's copies of the dependency files runs every moc once more.
    file(GLOB moc_depfiles ${out_dir}/*.moc.d)
    foreach(depfile IN LISTS moc_depfiles)
        file(STRINGS ${depfile} self REGEX "\\.moc( \\\\)?$" LIMIT_COUNT 1)
        if(self)
            file(REMOVE ${depfile})
            file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/CMakeFiles/d)
        endif()
    endforeach()

    set(outputs)
    foreach(path IN LISTS files)
        get_filename_component(name ${path} NAME_WE)
        get_filename_component(dir ${path} DIRECTORY)
        if(path MATCHES "\\.h$")
            qov_moc_declares(declares ${path} "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
            set(output ${out_dir}/moc_${name}.cpp)
            # Compiled with its class's source when that source includes it, else alone.
            set(included OFF)
            if(EXISTS ${dir}/${name}.cpp)
                file(STRINGS ${dir}/${name}.cpp hits REGEX "#include \"moc_${name}\\.cpp\"" LIMIT_COUNT 1)
                if(hits)
                    set(included ON)
                endif()
            endif()
        elseif(path MATCHES "\\.cpp$")
            qov_moc_declares(declares ${path} "Q_OBJECT|Q_GADGET")
            set(output ${out_dir}/${name}.moc)
            set(included ON)
        else()
            continue()
        endif()
        if(NOT declares)
            continue()
        endif()
        add_custom_command(
            OUTPUT ${output}
            COMMAND Qt5::moc @${params} --output-dep-file --dep-file-path ${output}.d -o ${output} ${path}
            DEPENDS ${path} ${params} ${QOV_MOC_PREDEFS}
            DEPFILE ${output}.d
            COMMENT "moc ${name}"
            VERBATIM)
        if(included)
            set_source_files_properties(${output} PROPERTIES HEADER_FILE_ONLY ON)
        endif()
        list(APPEND outputs ${output})
    endforeach()
    if(outputs)
        target_sources(${target} PRIVATE ${outputs})
        target_include_directories(${target} PRIVATE ${out_dir})
    endif()
endfunction()
