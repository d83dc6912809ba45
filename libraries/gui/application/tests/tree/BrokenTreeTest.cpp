// A binary whose embedded tree has an application folder without a descriptor: every
// catalogue call fails and builds again, until a tree registered later supplies the file.

#include "gui/application/Catalogue.h"

#include "core/testsupport/ErrorOf.h"

#include <QResource>

#include <gtest/gtest.h>

namespace qov::application {
namespace {

using qov::test::errorOf;

TEST(BrokenTreeTest, EveryCallFailsAndBuildsAgainUntilTheTreeIsMended) {
    const std::string missing =
        "Could not open descriptor: :/applications/sample_broken/description.yml";
    EXPECT_EQ(errorOf([] { all(); }), missing);
    EXPECT_EQ(errorOf([] { allClinical(); }), missing);
    EXPECT_EQ(errorOf([] { catalogue(); }), missing);
    EXPECT_EQ(errorOf([] { find(QStringLiteral("sample_ok")); }), missing);
    EXPECT_EQ(detail::catalogueBuildAttempts(), 4u);
    // The descriptor of another tree fills the folder; the next call builds the catalogue.
    ASSERT_TRUE(QResource::registerResource(QStringLiteral(QOV_MEND_RCC)));
    EXPECT_EQ(all(), (QStringList{"sample_broken", "sample_ok"}));
    EXPECT_EQ(find(QStringLiteral("sample_broken")).title, QStringLiteral("Sample Mended"));
    EXPECT_EQ(allClinical(), QStringList{"sample_ok"});
    EXPECT_EQ(detail::catalogueBuildAttempts(), 5u);
}

} // namespace
} // namespace qov::application
