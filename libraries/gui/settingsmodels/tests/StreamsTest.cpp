/*
 * Checks how pressing one stream switches the others, and how the list of streams shows the
 * result. The model gets its streams from onControlLoaded and their on/off parameters from a
 * collection. A press writes the parameters at once, but the rows follow only when the
 * collection's assignments are evaluated. In the program that evaluation comes from the parameter
 * system; here settle() does it, so a test can look at the state before and after.
 */
#include "gui/settingsmodels/Streams.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qov::model {
namespace {

// Builds a stream from just the fields these tests use. worksWith lists the ids that may stay on
// beside it, and an empty permission list leaves it open to everyone.
application::Stream stream(std::string id, QString icon, std::vector<std::string> worksWith = {},
                           std::vector<Permission> permissions = {}) {
    application::Stream s;
    s.id = std::move(id);
    s.icon = std::move(icon);
    s.worksWith = std::move(worksWith);
    s.permissions = std::move(permissions);
    return s;
}

// cfi and pw name each other, m works with nothing, elemTest needs the developer permission, and
// odd is an id the model has no text for. pw also names pdi, which is not in the list, so an
// unknown partner must do no harm.
struct StreamsTest : ::testing::Test {
    StreamsTest() {
        streams =
            std::make_shared<std::vector<application::Stream>>(std::vector<application::Stream>{
                stream("cfiModeEnabled", "cfi", {"pwModeEnabled"}),
                stream("pwModeEnabled", "pw", {"cfiModeEnabled", "pdiModeEnabled"}),
                stream("mModeEnabled", "m"),
                stream("elemTestEnabled", "et", {}, {Permission::developer}),
                stream("oddModeEnabled", "odd")});
        // The collection reports assignments that need evaluating through this callback. They are
        // only queued here, which keeps the moment of evaluation in the test's hands.
        collection = std::make_shared<parameter::Collection>(
            [this](std::weak_ptr<parameter::Assignments> a) { pending.push_back(a); });
        for (const char* id : {"cfiModeEnabled", "pwModeEnabled", "mModeEnabled", "elemTestEnabled",
                               "oddModeEnabled"}) {
            // Gives each parameter a flag value first; one that holds a number refuses a flag, as
            // the last test shows.
            collection->parameter(id)->setValue(false);
        }
    }

    // The cfi state is set before the model sees the collection, so it is a starting state and not
    // a press. The model holds no permissions.
    std::unique_ptr<Streams> make(bool cfiOn = false) {
        collection->parameter("cfiModeEnabled")->setValue(cfiOn);
        auto model = std::make_unique<Streams>(std::vector<Permission>{});
        model->onControlLoaded(nullptr, streams);
        model->newParameters(CollectionWrapper{collection});
        return model;
    }

    /// The parameter system's evaluation after changes.
    void settle() {
        // The queue is moved out first because evaluating may queue more through the callback, and
        // growing the vector during the loop would invalidate it. Such late entries wait for the
        // next settle().
        auto waiting = std::move(pending);
        for (const auto& weak : waiting) {
            // Assignments whose owner is gone are skipped.
            if (auto a = weak.lock()) {
                a->evaluate();
            }
        }
    }

    // Reads the parameters and not the model, always in this order, so the expected lists do not
    // depend on the order of presses.
    QStringList on() const {
        QStringList ids;
        for (const char* id : {"cfiModeEnabled", "pwModeEnabled", "mModeEnabled"}) {
            if (collection->parameter(id)->asBool()) {
                ids << id;
            }
        }
        return ids;
    }

    StreamsPtr streams;
    std::shared_ptr<parameter::Collection> collection;
    std::vector<std::weak_ptr<parameter::Assignments>> pending;
};

TEST_F(StreamsTest, APressKeepsOnlyTheStreamsThatWorkWithIt) {
    const auto model = make(true);
    const auto tester = test::checkModel(model.get());
    // Role 261 says whether a row is active. Row 0 is B-mode, so the streams start at row 1: cfi
    // is 1, pw is 2 and m is 3.
    EXPECT_TRUE(model->index(1, 0).data(261).toBool());
    EXPECT_FALSE(model->index(0, 0).data(261).toBool()) << "B-mode is off while a stream is on";

    model->activateStream("pwModeEnabled");
    EXPECT_EQ(on(), (QStringList{"cfiModeEnabled", "pwModeEnabled"}));
    settle();
    EXPECT_TRUE(model->index(2, 0).data(261).toBool());

    // m works with neither of the two, so both go off. Pressing it again turns it off too and
    // leaves nothing on.
    model->activateStream("mModeEnabled");
    EXPECT_EQ(on(), QStringList{"mModeEnabled"});
    settle();

    model->activateStream("mModeEnabled");
    EXPECT_EQ(on(), QStringList());

    model->activateStream("cfiModeEnabled");
    settle();
    model->activateStream("");
    EXPECT_EQ(on(), QStringList()) << "B-mode asks for every stream off";
    settle();
    EXPECT_TRUE(model->index(0, 0).data(261).toBool());
}

TEST_F(StreamsTest, ActiveIconsTextAndModeFlags) {
    // Built by hand and not by make(), so the spies are connected before the first announcement.
    auto model = std::make_unique<Streams>(std::vector<Permission>{});
    QSignalSpy active(model.get(), &Streams::streamsActive);
    QSignalSpy text(model.get(), &Streams::activeTextChanged);
    QSignalSpy hasM(model.get(), &Streams::hasMChanged);
    model->onControlLoaded(nullptr, streams);
    model->newParameters(CollectionWrapper{collection});
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toStringList(), QStringList{"b"});
    EXPECT_EQ(model->activeText(), "B");

    model->activateStream("cfiModeEnabled");
    settle();
    model->activateStream("pwModeEnabled");
    settle();
    EXPECT_EQ(active.last().at(0).toStringList(), (QStringList{"cfi", "pw"}));
    // Two streams are active and both icons are sent, but the text names only CFI.
    EXPECT_EQ(model->activeText(), "CFI");
    const int texts = text.count();
    const int emitted = active.count();
    settle();
    // Handing over the same collection again announces the active streams once more, while the
    // text signal stays quiet because the text is the same.
    model->newParameters(CollectionWrapper{collection});
    EXPECT_GT(active.count(), emitted) << "every evaluation announces the active streams";
    EXPECT_EQ(text.count(), texts);

    model->activateStream("mModeEnabled");
    EXPECT_TRUE(model->hasM().get()) << "follows the wanted state before the parameter";
    EXPECT_EQ(hasM.count(), 1);
    // The row still shows the evaluated state, so it stays off until the next settle(), although
    // hasM() is already true.
    EXPECT_FALSE(model->index(3, 0).data(261).toBool());
}

TEST_F(StreamsTest, RowsShowByPermissionAndActOnlyWhenShown) {
    const auto model = make();
    const auto tester = test::checkModel(model.get());
    EXPECT_FALSE(model->index(4, 0).data(262).toBool());
    const test::LogRecords warnings(log::Level::warn);
    // A hidden row and an unknown id are both refused with a warning, and the hidden stream's
    // parameter stays off.
    model->activateStream("elemTestEnabled");
    model->activateStream("noSuchStream");
    EXPECT_FALSE(collection->parameter("elemTestEnabled")->asBool());
    EXPECT_GE(warnings.texts().size(), 2u);

    test::SignalLog log(model.get());
    // Only row 4 reports a change, and only for role 262, its visibility; the same press then
    // works.
    model->onPermissions({Permission::developer});
    EXPECT_EQ(log.take(), QStringList{"change 4 [262]"});
    model->activateStream("elemTestEnabled");
    EXPECT_TRUE(collection->parameter("elemTestEnabled")->asBool());

    const QModelIndex pw = model->index(2, 0);
    EXPECT_EQ(pw.data(257).toString(), "roi.svg");
    EXPECT_EQ(pw.data(258).toString(), "PW");
    EXPECT_EQ(pw.data(259).toString(), "PW Doppler");
    EXPECT_FALSE(pw.data(260).isValid());
    EXPECT_FALSE(pw.data(264).isValid());

    // Recording starts here, so the single error is the one for the missing text of row 5.
    const test::LogRecords errors(log::Level::error);
    EXPECT_FALSE(model->index(5, 0).data(259).isValid());
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0],
              "Cannot provide text for stream activated with parameter 'oddModeEnabled'");

    // Clearing removes the B-mode row too, so activate(0) has no row to act on and must simply
    // return.
    model->onClearApplication();
    EXPECT_EQ(model->rowCount(), 0);
    model->activate(0);
}

TEST_F(StreamsTest, AStateTheParameterRefusesIsLoggedAndForgotten) {
    // The scanner's parameter for this stream holds a number, not a flag.
    collection->parameter("countModeEnabled")->setValue(Quantity(0.0));
    // Works on a copy, so the fixture's shared list stays as it is.
    auto list = *streams;
    list.push_back(stream("countModeEnabled", "count"));
    Streams model({});
    model.onControlLoaded(nullptr, std::make_shared<const std::vector<application::Stream>>(list));
    model.newParameters(CollectionWrapper{collection});
    const test::LogRecords errors(log::Level::error);
    // The refusal must not escape as an exception: it becomes one error naming the stream, and the
    // number stays 0.0.
    EXPECT_NO_THROW(model.activateStream("countModeEnabled"));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("countModeEnabled"), std::string::npos);
    EXPECT_EQ(collection->parameter("countModeEnabled")->asDouble(), 0.0);
    // The refused state is not wanted afterwards; the other streams still switch.
    collection->parameter("mModeEnabled")->setValue(true);
    EXPECT_NO_THROW(settle());
    EXPECT_EQ(errors.texts().size(), 1u);
    EXPECT_NO_THROW(model.activateStream("cfiModeEnabled"));
    EXPECT_EQ(on(), QStringList{"cfiModeEnabled"});
}

} // namespace
} // namespace qov::model
