/*
 * Drives the mode buttons of an application against a real parameter collection. Options come from
 * the control and from its streams; pressing a button writes a parameter, and the pressed value
 * stays wanted and is written again at later evaluations until the parameter refuses it. The
 * fixture stands in for the parameter system by collecting the assignments that the collection
 * reports and running them when a test calls settle. Tests therefore change a value, settle, and
 * then read the rows or the logged signals.
 */
#include "gui/settingsmodels/ModeActions.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <memory>

namespace qov::model {
namespace {

using application::Option;

// The defaults describe a plain toggle that writes true and false and is open to everyone. Passing
// boost::none for disable gives an option that can be switched on but not off.
Option option(std::string id, QString icon,
              boost::optional<std::string> disable = std::string("false"),
              std::vector<Permission> permissions = {}) {
    return Option{std::move(id),      "true",
                  std::move(disable), std::string("Toggles it"),
                  std::move(icon),    std::move(permissions)};
}

struct ModeActionsTest : ::testing::Test {
    ModeActionsTest() {
        auto c = std::make_shared<application::Control>();
        c->options = {
            option("centerGuideEnabled", "menu/guide.svg"), option("pwSweepFast", "time.svg"),
            option("rawDataEnabled", "menu/raw.svg", boost::none),
            option("imuEnabled", "menu/imu.svg", std::string("false"), {Permission::developer})};
        control = c;
        // This stream repeats an option id of the control, to show that the two become separate
        // rows. The second stream has no options and so adds no row.
        application::Stream pw;
        pw.id = "pwModeEnabled";
        pw.options = {option("pwSweepFast", "time.svg")};
        application::Stream m;
        m.id = "mModeEnabled";
        streams = std::make_shared<std::vector<application::Stream>>(
            std::vector<application::Stream>{pw, m});
        // The collection reports assignments due for evaluation through this callback. They are
        // held weakly, so the list does not keep alive those that a model has dropped.
        collection = std::make_shared<parameter::Collection>(
            [this](std::weak_ptr<parameter::Assignments> a) { pending.push_back(a); });
        // Only these three start with a value; rawDataEnabled and imuEnabled are left without one,
        // which has to read as off.
        collection->parameter("centerGuideEnabled")->setValue(false);
        collection->parameter("pwSweepFast")->setValue(false);
        collection->parameter("pwModeEnabled")->setValue(false);
    }

    /// What the parameter system does after changes: evaluates the assignments once.
    void settle() {
        // Taking the list out first means that assignments reported during evaluation wait for the
        // next settle, instead of growing the vector while it is walked.
        auto waiting = std::move(pending);
        for (const auto& weak : waiting) {
            if (auto a = weak.lock()) {
                a->evaluate();
            }
        }
    }

    static QAbstractItemModel& filteredOf(const ModeActions& modes) {
        return *modes.filtered().value<QSortFilterProxyModel*>();
    }
    // Turns each row into one line of text: id, icon, then " on" and " hidden" where they apply. A
    // whole model can so be compared with a list of strings.
    static QStringList rows(const QAbstractItemModel& model) {
        QStringList result;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex i = model.index(r, 0);
            result << QString("%1 %2%3%4")
                          .arg(i.data(263).toString(), i.data(257).toString(),
                               i.data(261).toBool() ? " on" : "",
                               i.data(262).toBool() ? "" : " hidden");
        }
        return result;
    }
    // activate takes a row of the filtered model, so tests look the position up there. The first
    // match wins when an id occurs twice, and a hidden option gives -1.
    int filteredRow(const ModeActions& modes, const QString& id) {
        const auto& filtered = filteredOf(modes);
        for (int r = 0; r < filtered.rowCount(); ++r) {
            if (filtered.index(r, 0).data(263).toString() == id) {
                return r;
            }
        }
        return -1;
    }
    bool flag(const std::string& name) { return collection->parameter(name)->asBool(); }

    ControlPtr control;
    StreamsPtr streams;
    std::shared_ptr<parameter::Collection> collection;
    std::vector<std::weak_ptr<parameter::Assignments>> pending;
};

TEST_F(ModeActionsTest, ControlAndStreamOptionsAreRowsOfTheirOwn) {
    ModeActions modes({});
    const auto tester = test::checkModel(&modes);
    modes.onControlLoaded(control, streams);
    EXPECT_EQ(modes.rowCount(), 0) << "no rows before a collection";
    modes.newParameters(CollectionWrapper{collection});
    EXPECT_EQ(rows(modes),
              (QStringList{"centerGuideEnabled menu/guide.svg", "pwSweepFast time.svg",
                           "rawDataEnabled menu/raw.svg", "imuEnabled menu/imu.svg hidden",
                           "pwSweepFast time.svg hidden"}));
    // Of the five rows, imuEnabled lacks its permission and the stream's pwSweepFast waits for its
    // mode, which leaves three.
    EXPECT_EQ(rows(filteredOf(modes)).size(), 3);
    const QModelIndex first = modes.index(0, 0);
    EXPECT_EQ(first.data(260).toString(), "Toggles it");
    for (const int role : {258, 259, 264}) {
        EXPECT_FALSE(first.data(role).isValid()) << role;
    }

    test::SignalLog log(&modes);
    // Switching the stream's mode on reveals its option in row 4, so the filtered model grows from
    // three rows to four.
    collection->parameter("pwModeEnabled")->setValue(true);
    settle();
    EXPECT_EQ(log.take(), QStringList{"change 4 [262]"});
    EXPECT_EQ(rows(filteredOf(modes)).size(), 4);

    modes.onPermissions({Permission::developer});
    EXPECT_EQ(log.take(), QStringList{"change 3 [262]"});
}

TEST_F(ModeActionsTest, PressingSwitchesBetweenEnableAndDisable) {
    ModeActions modes({});
    modes.onControlLoaded(control, streams);
    modes.newParameters(CollectionWrapper{collection});
    test::SignalLog log(&modes);

    modes.activate(filteredRow(modes, "centerGuideEnabled"));
    // The press itself writes the parameter, before any evaluation runs.
    EXPECT_TRUE(flag("centerGuideEnabled"));
    settle();
    EXPECT_EQ(log.take(), QStringList{"change 0 [261]"});
    modes.activate(filteredRow(modes, "centerGuideEnabled"));
    EXPECT_FALSE(flag("centerGuideEnabled"));

    // Without "disable" an option can be switched on but not off; a parameter without a value
    // counts as off.
    modes.activate(filteredRow(modes, "rawDataEnabled"));
    EXPECT_TRUE(flag("rawDataEnabled"));
    settle();
    modes.activate(filteredRow(modes, "rawDataEnabled"));
    EXPECT_TRUE(flag("rawDataEnabled"));

    // Rows outside the filtered model, below or above its range, must be ignored.
    modes.activate(-1);
    modes.activate(99);
}

TEST_F(ModeActionsTest, AnOptionValueTheParameterRefusesIsLoggedAndForgotten) {
    // The description gives a flag for a parameter that holds a number.
    collection->parameter("rawDataEnabled")->setValue(Quantity(2.0));
    ModeActions modes({});
    modes.onControlLoaded(control, streams);
    modes.newParameters(CollectionWrapper{collection});
    test::LogRecords errors(log::Level::error);
    // activate must swallow the refusal and log it with the parameter's name, and the number 2
    // must survive.
    EXPECT_NO_THROW(modes.activate(filteredRow(modes, "rawDataEnabled")));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("rawDataEnabled"), std::string::npos);
    EXPECT_EQ(collection->parameter("rawDataEnabled")->asDouble(), 2.0);
    // The refused value is not wanted afterwards: evaluating writes nothing.
    EXPECT_NO_THROW(settle());
    // A change elsewhere brings on another evaluation. If the refused flag were still wanted, it
    // would be tried again here and log a second error.
    collection->parameter("pwModeEnabled")->setValue(true);
    EXPECT_NO_THROW(settle());
    EXPECT_EQ(errors.texts().size(), 1u);
}

TEST_F(ModeActionsTest, AWantedValueTheParameterNoLongerTakesIsLoggedAndForgotten) {
    ModeActions modes({});
    modes.onControlLoaded(control, streams);
    modes.newParameters(CollectionWrapper{collection});
    modes.activate(filteredRow(modes, "centerGuideEnabled"));
    settle();
    EXPECT_EQ(rows(modes)[0], "centerGuideEnabled menu/guide.svg on");
    // The parameter now holds a number, which the wanted flag cannot replace.
    const auto& guide = collection->parameter("centerGuideEnabled");
    guide->reset();
    guide->setValue(Quantity(2.0));
    test::LogRecords errors(log::Level::error);
    // Permissions change from the event loop, where nothing may throw.
    EXPECT_NO_THROW(modes.onPermissions({Permission::developer}));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("centerGuideEnabled"), std::string::npos);
    EXPECT_EQ(guide->asDouble(), 2.0);
    // The failed write must not stop the rest of the update: imuEnabled still becomes visible
    // under the developer permission.
    EXPECT_EQ(rows(filteredOf(modes)),
              (QStringList{"centerGuideEnabled menu/guide.svg", "pwSweepFast time.svg",
                           "rawDataEnabled menu/raw.svg", "imuEnabled menu/imu.svg"}));
    // Not wanted again: the next change of permissions writes nothing and logs nothing.
    EXPECT_NO_THROW(modes.onPermissions({}));
    EXPECT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(rows(filteredOf(modes)).size(), 3);
}

TEST_F(ModeActionsTest, AReloadIsUndoneAtTheNextEvaluation) {
    ModeActions modes({});
    modes.onControlLoaded(control, streams);
    modes.newParameters(CollectionWrapper{collection});
    modes.activate(filteredRow(modes, "centerGuideEnabled"));
    settle();
    // Something other than the button puts the flag back to false, as a reload would. The
    // evaluation writes the wanted true again.
    collection->parameter("centerGuideEnabled")->setValue(false);
    settle();
    EXPECT_TRUE(flag("centerGuideEnabled"));

    test::SignalLog log(&modes);
    modes.onClearApplication();
    // Clearing is announced as one reset, not as a removal per row, and pressing a row afterwards
    // must do no harm.
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(modes.rowCount(), 0);
    modes.activate(0);
}

} // namespace
} // namespace qov::model
