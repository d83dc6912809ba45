# Debug information and linker: what keeps a build with debug information fast.
#
# Line tables only (-g1) by default: a failing test's backtrace, a sanitizer report and a
# profiler still show functions, files and lines, and the compilers write a fraction of
# what full information costs (types, variables) in this template-heavy code. Configure
# with -DQOV_DEBUG_INFO=full to step through a test with variables.
set(QOV_DEBUG_INFO lines CACHE STRING "Debug information of debug builds: lines or full")
set_property(CACHE QOV_DEBUG_INFO PROPERTY STRINGS lines full)
if(QOV_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
elseif(NOT QOV_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "QOV_DEBUG_INFO is lines or full, not '${QOV_DEBUG_INFO}'")
endif()

# Floating point as GCC computes it on this target: clang would fuse a * b + c where it folds
# constants, so a result would depend on what the compiler knew of the operands.
add_compile_options($<$<CXX_COMPILER_ID:Clang>:-ffp-contract=off>)

# A faster linker when one is installed (mold, then lld), else the compiler's default.
if(NOT DEFINED QOV_LINKER)
    include(CheckLinkerFlag)
    set(found "")
    foreach(linker mold lld)
        check_linker_flag(CXX "-fuse-ld=${linker}" QOV_HAVE_LINKER_${linker})
        if(QOV_HAVE_LINKER_${linker})
            set(found ${linker})
            break()
        endif()
    endforeach()
    set(QOV_LINKER "${found}" CACHE STRING "Linker given to the compiler as -fuse-ld (empty: its default)")
endif()
if(QOV_LINKER)
    add_link_options(-fuse-ld=${QOV_LINKER})
endif()

# Thin static libraries: an archive names its objects instead of copying them, which with
# debug information doubled what every library step wrote. Nothing installs the archives.
# ar writes the symbol index itself, so ranlib does not read every object again.
foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "")
endforeach()
