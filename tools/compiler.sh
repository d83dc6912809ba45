# Sourced by the commands that configure a build folder. clang compiles this tree with about
# four fifths of the CPU time GCC takes. CC and CXX set by the caller win, and a folder
# configured before keeps the compiler it was made with.
export CC="${CC:-clang}" CXX="${CXX:-clang++}"
