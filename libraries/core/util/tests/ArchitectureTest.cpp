/*
 * Checks archOfVersion against a table of version texts. A first number of 0 or 1 gives
 * architecture 0 and 2 gives 1; other first numbers, and texts without exactly three dot-separated
 * parts, give no result.
 */
#include "core/util/Architecture.h"

#include <gtest/gtest.h>

#include <QString>

namespace qov::version {
namespace {

// Marks rows that expect no result; the architectures in the table are 0 and 1.
constexpr int none = -1;

TEST(ArchOfVersion, TellsTheBootImageFromTheFirstNumber) {
    const struct {
        const char* version;
        int arch;
    } cases[] = {
        {"0.9.1", 0},    {"1.2.3", 0},    {"1.x.", 0}, // only the first part is read
        {"2.0.17", 1},   {"3.0.0", none}, {"-1.0.0", none}, {"4294967296.0.0", none},
        {"x.1.2", none}, {".1.2", none},  {"2.1", none},    {"2.1.0.4", none},
        {"", none},
    };
    for (const auto& c : cases) {
        const auto arch = archOfVersion(QString::fromLatin1(c.version));
        EXPECT_EQ(arch ? static_cast<int>(*arch) : none, c.arch) << c.version;
    }
}

} // namespace
} // namespace qov::version
