#pragma once

#include <string_view>

namespace qov::log {

/// The part of a source path from its first directory named "libraries", "executables",
/// "tests", "embedded" or "header" on, or the whole path. Returns a pointer into the
/// given text; the file name itself never matches, since only components followed by a
/// separator ('/' or '\') count.
constexpr const char* shortenPath(const char* file) noexcept {
    if (file == nullptr) {
        return file;
    }
    constexpr std::string_view roots[] = {"libraries", "executables", "tests", "embedded",
                                          "header"};
    const char* start = file;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p != '/' && *p != '\\') {
            continue;
        }
        const std::string_view component(start, static_cast<std::size_t>(p - start));
        for (const auto root : roots) {
            if (component == root) {
                return start;
            }
        }
        start = p + 1;
    }
    return file;
}

} // namespace qov::log
