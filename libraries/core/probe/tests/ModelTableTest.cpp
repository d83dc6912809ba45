/*
 * Exercises the lookup of model names, display names and pictures by model code, including what
 * unknown codes give. Entries are kept after their first lookup in state shared by the whole
 * process, so the tests compare read counts before and after calls and do not expect fixed totals.
 */
#include "core/probe/ModelTable.h"
#include "core/probe/Serials.h"
#include "resources/Resources.h"

#include <QString>

#include <gtest/gtest.h>

namespace qov::probe {
namespace {

class ModelTable : public ::testing::Test {
protected:
    // Runs before each test of the fixture, since lookups read the embedded resources; initialise
    // is therefore called repeatedly in one process.
    void SetUp() override { resources::initialise(); }
};

TEST_F(ModelTable, NamesFromTheRegistryEntries) {
    EXPECT_EQ(modelName(QStringLiteral("C3")), QStringLiteral("Sample curved 3.5 MHz"));
    EXPECT_EQ(modelDisplayName(QStringLiteral("C3")), QStringLiteral("C3 curved"));
    EXPECT_EQ(modelDisplayName(QStringLiteral("L7")), QStringLiteral("L7 linear"));
    // Asked again, from the kept entry.
    EXPECT_EQ(modelName(QStringLiteral("L7")), QStringLiteral("Sample linear 7.5 MHz"));
    EXPECT_EQ(modelName(QStringLiteral("L7")), QStringLiteral("Sample linear 7.5 MHz"));
}

// A failed lookup gives "?" and does not throw. "c3" is unknown because codes are case-sensitive.
TEST_F(ModelTable, UnknownCodesNeverFail) {
    for (const char* code : {"X9", "", "../C3", "c3"}) {
        EXPECT_EQ(modelName(QString::fromLatin1(code)), QStringLiteral("?")) << code;
        EXPECT_EQ(modelDisplayName(QString::fromLatin1(code)), QStringLiteral("?")) << code;
    }
}

TEST_F(ModelTable, EachCodeIsLookedUpOnce) {
    // A code unread by the other tests, an unknown one and a known one.
    for (const char* code : {"Q8-unlisted", "X9", "C3"}) {
        const QString model = QString::fromLatin1(code);
        // The first call may read the entry; the count is taken after it, so the nine calls that
        // follow must add nothing.
        modelName(model);
        const std::size_t reads = modelTableReads();
        for (int i = 0; i < 3; ++i) {
            modelName(model);
            modelDisplayName(model);
            modelImagePath(model, QStringLiteral("AB12WZ34"));
        }
        EXPECT_EQ(modelTableReads(), reads) << code;
    }
    // No other test may use this code, or its entry would already be kept and the count would not
    // rise. The one read serves both names, and a failed lookup is kept like a successful one.
    const QString fresh = QStringLiteral("Q9-unlisted");
    const std::size_t before = modelTableReads();
    EXPECT_EQ(modelDisplayName(fresh), QStringLiteral("?"));
    EXPECT_EQ(modelName(fresh), QStringLiteral("?"));
    EXPECT_EQ(modelTableReads(), before + 1);
}

// The serial picks the generic picture: "WZ" anywhere in it gives v2, and lower-case "wz" falls
// back to v1.
TEST_F(ModelTable, GenericImageByGeneration) {
    EXPECT_EQ(modelImagePath(QStringLiteral("X9"), QStringLiteral("AB12WZ34")),
              QStringLiteral(":/probe/unknown_v2.png"));
    EXPECT_EQ(modelImagePath(QStringLiteral("X9"), QStringLiteral("AB12wz34")),
              QStringLiteral(":/probe/unknown_v1.png"));
    // The sample entries carry no picture.
    EXPECT_EQ(modelImagePath(QStringLiteral("C3"), QStringLiteral("SC3-WZ")),
              QStringLiteral(":/probe/unknown_v2.png"));
}

TEST(Serials, Markers) {
    EXPECT_TRUE(hasGenerationMarker(QStringLiteral("WZ")));
    // The two letters must be adjacent.
    EXPECT_FALSE(hasGenerationMarker(QStringLiteral("W Z")));
    EXPECT_TRUE(isDemoSerial(QStringLiteral("x-QUORVELDEMO-1")));
    EXPECT_TRUE(isTestSerial(QStringLiteral("127.0.0.1|bench")));
}

} // namespace
} // namespace qov::probe
