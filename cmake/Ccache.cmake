# Use ccache when present. The base dir and no-hashdir settings make a fresh clone in
# another folder hit the same cache entries.
find_program(QOV_CCACHE ccache)
if(QOV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        /usr/bin/env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true
        CCACHE_SLOPPINESS=pch_defines,time_macros ${QOV_CCACHE})
endif()
