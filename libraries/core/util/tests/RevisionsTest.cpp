/*
 * Fixes the rules for splitting revision texts by example, mostly with texts that lack a separator
 * or hold no usable number.
 */
#include "core/util/Revisions.h"

#include <gtest/gtest.h>

namespace qov::version {
namespace {

TEST(Revisions, FirmwareVersion) {
    EXPECT_EQ(firmwareVersionOf(QStringLiteral("1.4.2-371,abcdef")), QStringLiteral("1.4.2-371"));
    EXPECT_EQ(firmwareVersionOf(QStringLiteral(",x")), QString(""));
    // Null and empty strings compare equal in Qt, so only isNull tells a comma at position 0 from
    // no comma at all.
    EXPECT_FALSE(firmwareVersionOf(QStringLiteral(",x")).isNull());
    const QString none = firmwareVersionOf(QStringLiteral("1.4.2-371"));
    EXPECT_TRUE(none.isNull());
}

TEST(Revisions, BuildNumber) {
    const struct {
        const char* text;
        unsigned number;
    } cases[] = {
        {"1.4.2-371,0123abcd", 371},
        {"1.4.2,371", 0},      // no dash
        {"1.4.2-371", 0},      // no comma
        {"1.4.2-x,5", 0},      // not a number
        {"1.4.2-,5", 0},       // empty
        {"1,4.2-77", 77},      // comma first: the rest of the text
        {"0-4294967296,x", 0}, // beyond unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildNumberOf(QString::fromLatin1(c.text)), c.number) << c.text;
    }
}

// Looking like a revision is not enough: "1.1.2" gives 120, not 112, and a leading space already
// spoils a known name. "0.9.0" gives 90 because the leading zero has no weight.
TEST(Revisions, BoardRevision) {
    const struct {
        const char* text;
        int number;
    } cases[] = {
        {"1.1.1", 111}, {"0.9.0", 90},  {"2.1.0", 210}, {"1.0.0", 100},
        {"1.1.2", 120}, {"1.2.0", 120}, {"", 120},      {" 1.1.1", 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boardRevisionOf(QString::fromLatin1(c.text)), c.number) << c.text;
    }
}

} // namespace
} // namespace qov::version
