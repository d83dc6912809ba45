/*
 * Tests when BiopsyGuides publishes a guide and what DefaultViewDepth writes into a parameter
 * collection. Parameters stands in for the application's updater, so a changed value reaches its
 * followers within set(). The fixture loads probes by model name and records each biopsyChanged
 * signal, and the tests mostly count those signals to show that unchanged results are not
 * published again.
 */
#include "gui/probemodels/BiopsyGuides.h"

#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/testsupport/LogRecords.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace qov::model {
namespace {

// A collection whose changes are evaluated after each set, as the application's updater
// does later.
struct Parameters {
    void set(const std::string& name, bool value) {
        collection->parameter(name)->setValue(value);
        // The list is moved out first, because evaluating may queue further assignments, and
        // adding to a vector while looping over it would invalidate the loop.
        auto due = std::move(pending);
        for (const auto& weak : due) {
            // Assignments that were destroyed since they were queued are skipped.
            if (const auto assignments = weak.lock()) {
                assignments->evaluate();
            }
        }
    }

    // Declared before the collection, whose callback writes to it through this. For the same
    // reason a Parameters object must not be copied or moved.
    std::vector<std::weak_ptr<parameter::Assignments>> pending;
    std::shared_ptr<parameter::Collection> collection = std::make_shared<parameter::Collection>(
        [this](std::weak_ptr<parameter::Assignments> a) { pending.push_back(std::move(a)); });
};

class BiopsyGuidesTest : public ::testing::Test {
protected:
    void SetUp() override { resources::initialise(); }

    // Uses a new random id each time but the same serial, so of the probe's details only the model
    // varies between calls.
    void load(const char* model) {
        guides_.onApplicationLoaded(
            QStringLiteral("app"), QUuid::createUuid(),
            ProbeRef(QString::fromLatin1(model), QStringLiteral("S1"), boost::none));
    }
    std::vector<BiopsyPtr> published() const {
        std::vector<BiopsyPtr> all;
        for (const auto& args : changes_) {
            all.push_back(args.at(0).value<BiopsyPtr>());
        }
        return all;
    }

    Parameters parameters_;
    BiopsyGuides guides_;
    // Declared after guides_, since it connects to that object when it is built.
    QSignalSpy changes_{&guides_, &BiopsyGuides::biopsyChanged};
};

TEST_F(BiopsyGuidesTest, FirstGuideOfTheModelWhileTheFlagIsOn) {
    load("C3");
    EXPECT_EQ(changes_.count(), 0); // not linked: the flag is off
    parameters_.set("biopsy guide on", true);
    // Linking after the flag was set shows that the current value is picked up, not only later
    // changes.
    guides_.newParameters(CollectionWrapper{parameters_.collection});
    ASSERT_EQ(changes_.count(), 1);
    const BiopsyPtr guide = published().back();
    ASSERT_TRUE(guide);
    EXPECT_EQ(*guide, (BiopsyGeometry{12.0, 0.0, 2.0, 20.0}));

    load("C3"); // the same probe again: nothing
    EXPECT_EQ(changes_.count(), 1);

    // A probe without guides, then an unknown model (logged, no exception): one empty.
    test::LogRecords warnings(log::Level::warn);
    load("L7");
    load("X9");
    // Two loads add one signal: L7 already published the empty guide, so X9 changes nothing.
    ASSERT_EQ(changes_.count(), 2);
    EXPECT_FALSE(published().back());
    EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Cannot find probe model 'X9'"});

    load("C3");
    ASSERT_EQ(changes_.count(), 3);
    parameters_.set("biopsy guide on", false);
    parameters_.set("biopsy guide on", false);
    // Only the first switch to off publishes; the repeated one leaves the guide empty as it was.
    ASSERT_EQ(changes_.count(), 4);
    EXPECT_FALSE(published().back());
}

TEST_F(BiopsyGuidesTest, UnlinkedGuidesIgnoreTheCollection) {
    parameters_.set("biopsy guide on", true);
    guides_.newParameters(CollectionWrapper{parameters_.collection});
    // An empty wrapper ends the link, so the change to off below is not seen.
    guides_.newParameters(CollectionWrapper{});
    parameters_.set("biopsy guide on", false);
    load("C3");
    ASSERT_EQ(changes_.count(), 1); // the flag it last saw was on
    EXPECT_TRUE(published().back());
}

TEST(DefaultViewDepth, WritesZeroOnceLinked) {
    Parameters parameters;
    const auto collection = parameters.collection;
    // Starts away from zero, so the 0 read back can only have been written by newParameters. No
    // evaluation runs in this test.
    collection->parameter("view depth")->setValue(Quantity(7.5, UnitType::cm));
    DefaultViewDepth depth;
    depth.newParameters(CollectionWrapper{collection});
    const auto value = collection->find("view depth");
    ASSERT_TRUE(value);
    EXPECT_DOUBLE_EQ(value->asDouble(), 0.0);
}

TEST(BiopsyGuidesAndViewDepth, CollectionsTheyCannotFollowAreLoggedAndNeverThrown) {
    // A number where the guide's flag belongs, a text where the depth belongs.
    Parameters parameters;
    parameters.collection->parameter("biopsy guide on")->setValue(Quantity(2.0));
    parameters.collection->parameter("view depth")->setValue(std::string("deep"));
    const test::LogRecords errors(log::Level::error);
    BiopsyGuides guides;
    DefaultViewDepth depth;
    EXPECT_NO_THROW(guides.newParameters(CollectionWrapper{parameters.collection}));
    EXPECT_NO_THROW(depth.newParameters(CollectionWrapper{parameters.collection}));
    const std::vector<std::string> texts = errors.texts();
    ASSERT_EQ(texts.size(), 2u);
    // Searching backwards from position 0 tests for a prefix, which leaves the rest of the message
    // free.
    EXPECT_EQ(texts[0].rfind("biopsy guides: ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[1].rfind("default view depth: ", 0), 0u) << texts[1];
}

} // namespace
} // namespace qov::model
