// Equality taken from a record's field list.

#include "core/meta/Record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qov::metatest {

struct Named {
    char name[16] = {};
    int count = 0;
};

inline auto qovFields(const Named*) {
    using namespace qov::meta;
    return fields(field("name", &Named::name), field("count", &Named::count));
}

QOV_RECORD_EQUALITY(Named)

} // namespace qov::metatest

namespace qov::meta {
namespace {

using metatest::Named;

TEST(RecordEquality, FixedArraysCompareByTheirBytes) {
    Named a;
    Named b;
    std::memcpy(a.name, "sixteen bytes!!!", 16);
    std::memcpy(b.name, "sixteen bytes!!!", 16);
    EXPECT_TRUE(a == b) << "equal bytes in two records";
    EXPECT_FALSE(a != b);

    b.name[15] = '?';
    EXPECT_FALSE(a == b) << "the last of the 16 bytes counts";
    b.name[15] = '!';
    b.count = 1;
    EXPECT_FALSE(a == b);

    // Bytes after the first zero count too: the array is compared whole.
    Named c;
    Named d;
    c.name[5] = 'x';
    EXPECT_FALSE(c == d);
    EXPECT_TRUE(Named{} == Named{});
}

} // namespace
} // namespace qov::meta
