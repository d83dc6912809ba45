/*
 * Checks where shortenPath cuts a path, comparing texts for a table of paths and then the returned
 * pointer itself.
 */
#include "core/log/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace qov::log {
namespace {

TEST(ShortenPath, CutsAtTheFirstNamedDirectory) {
    // The earliest matching directory wins, whatever the order of the root names:
    // /src/tests/libraries/a.cpp is cut at "tests". Names must match whole and in case, and a last
    // component such as "libraries" in /src/core/libraries has no separator after it, so that path
    // stays whole.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"../libraries/core/driver/socket.cpp", "libraries/core/driver/socket.cpp"},
        {"libraries/core/a.cpp", "libraries/core/a.cpp"},
        {"/src/tests/libraries/a.cpp", "tests/libraries/a.cpp"},
        {"/src/x/libraries/y/tests/a.cpp", "libraries/y/tests/a.cpp"},
        {"C:\\src\\executables\\tool\\main.cpp", "executables\\tool\\main.cpp"},
        {"/a\\embedded/b.cpp", "embedded/b.cpp"},
        {"/a/header/b.h", "header/b.h"},
        {"/src/core/libraries", "/src/core/libraries"},
        {"/src/core/tests.cpp", "/src/core/tests.cpp"},
        {"main.cpp", "main.cpp"},
        {"", ""},
        {"/src/library/a.cpp", "/src/library/a.cpp"},
        {"/src/Libraries/a.cpp", "/src/Libraries/a.cpp"},
        {"/src/libraries2/a.cpp", "/src/libraries2/a.cpp"},
        {"/src/xlibraries/a.cpp", "/src/xlibraries/a.cpp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(shortenPath(c.path)), c.expected) << c.path;
    }
}

TEST(ShortenPath, PointsIntoTheGivenText) {
    const char* path = "../libraries/a.cpp";
    // Compares addresses, not text: "../" is three characters long.
    EXPECT_EQ(shortenPath(path), path + 3);
    static_assert(shortenPath("x/tests/y.cpp")[0] == 't', "usable at compile time");
}

} // namespace
} // namespace qov::log
