#pragma once

namespace qov::log {

/// Where a record was written. Both texts are static and live as long as the program;
/// receivers copy what they keep.
struct Info {
    const char* file;
    int line;
    const char* function;
};

} // namespace qov::log
