// A binary whose embedded tree has an application folder without a descriptor: every
// catalogue call fails and builds again, until a tree registered later supplies the file.

#include "gui/application/Catalogue.h"

#include "core/testsupport/ErrorOf.h"

#include <QResource>

#include <gtest/gtest.h>

#include <utility>

namespace qov::application {
namespace {

using qov::test::errorOf;

/// Registers a resource file for its own life; Qt keeps a registered tree until it is
/// unregistered.
class RegisteredResource {
public:
    explicit RegisteredResource(QString file) : file_(std::move(file)) {
        registered_ = QResource::registerResource(file_);
    }
    ~RegisteredResource() {
        if (registered_) {
            QResource::unregisterResource(file_);
        }
    }
    RegisteredResource(const RegisteredResource&) = delete;
    RegisteredResource& operator=(const RegisteredResource&) = delete;

    bool registered() const { return registered_; }

private:
    QString file_;
    bool registered_ = false;
};

TEST(BrokenTreeTest, EveryCallFailsAndBuildsAgainUntilTheTreeIsMended) {
    const std::string missing =
        "Could not open descriptor: :/applications/sample_broken/description.yml";
    EXPECT_EQ(errorOf([] { all(); }), missing);
    EXPECT_EQ(errorOf([] { allClinical(); }), missing);
    EXPECT_EQ(errorOf([] { catalogue(); }), missing);
    EXPECT_EQ(errorOf([] { find(QStringLiteral("sample_ok")); }), missing);
    EXPECT_EQ(detail::catalogueBuildAttempts(), 4u);
    // The descriptor of another tree fills the folder; the next call builds the catalogue.
    const RegisteredResource mended(QStringLiteral(QOV_MEND_RCC));
    ASSERT_TRUE(mended.registered());
    EXPECT_EQ(all(), (QStringList{"sample_broken", "sample_ok"}));
    EXPECT_EQ(find(QStringLiteral("sample_broken")).title, QStringLiteral("Sample Mended"));
    EXPECT_EQ(allClinical(), QStringList{"sample_ok"});
    EXPECT_EQ(detail::catalogueBuildAttempts(), 5u);
}

} // namespace
} // namespace qov::application
