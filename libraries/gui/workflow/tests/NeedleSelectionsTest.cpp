// The needle selections: rows from the workflow's names and the catalogue, choosing one
// needle at a time, the label, the last-use notes from the user settings, the sorted view
// and the listeners.

#include "gui/workflow/NeedleSelections.h"

#include "Holders.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"
#include "resources/Resources.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

using Roles = NeedleSelections::Roles;

// Each test gets its own settings holder and model. The holder is declared first because the model
// is built from its userSettings. The model checker and the change log are given the raw model
// pointer, so they stand after the model and are destroyed before it.
class NeedleSelectionsTest : public ::testing::Test {
protected:
    void SetUp() override { resources::initialise(); }

    QVariant at(int row, int role) const { return model->data(model->index(row, 0), role); }

    // Takes the base model type so that the source rows and the sorted proxy are read by the same
    // code, in the order the given model presents them.
    std::vector<std::string> namesIn(const QAbstractItemModel& m) const {
        std::vector<std::string> names;
        for (int row = 0; row < m.rowCount(); ++row) {
            names.push_back(m.data(m.index(row, 0), Roles::NameRole).toString().toStdString());
        }
        return names;
    }

    // Needs at least one recorded emission, since last() on an empty spy is invalid.
    NeedleWrapper lastNeedle(const QSignalSpy& spy) const {
        return qvariant_cast<NeedleWrapper>(spy.last().at(0));
    }

    test::SettingsHolder holder;
    std::unique_ptr<NeedleSelections> model =
        std::make_unique<NeedleSelections>(holder.userSettings);
    std::unique_ptr<QAbstractItemModelTester> checks = test::checkModel(model.get());
    test::SignalLog changes{model.get()};
};

TEST_F(NeedleSelectionsTest, RowsComeFromKnownNeedlesOnly) {
    // One model serves all the cases, so each expectation also shows that the former rows were
    // replaced. Lookup is by type name and case-sensitive: "Other" is only the display text of
    // "other" and is refused. Duplicates stay as separate rows.
    const struct {
        std::vector<QString> names;
        std::vector<std::string> rows;
        std::vector<std::string> warnings;
    } cases[] = {
        {{"other", "bogus", "dovenna12"},
         {"Other", "Dovenna-12"},
         {"Ignoring unknown needle: bogus"}},
        // A type name without a catalogue entry.
        {{"none", "murela12"}, {"Murela-12"}, {"Ignoring unknown needle: none"}},
        {{"other", "other"}, {"Other", "Other"}, {}},
        {{"Other"}, {}, {"Ignoring unknown needle: Other"}},
    };
    for (const auto& c : cases) {
        // Made anew in each round so that texts() holds the warnings of this call alone.
        test::LogRecords warnings(log::Level::warn);
        model->onNewNeedles(c.names);
        EXPECT_EQ(namesIn(*model), c.rows);
        EXPECT_EQ(warnings.texts(), c.warnings);
    }
    model->onNewNeedles({"other", "dovenna12"});
    EXPECT_EQ(at(0, Roles::IconRole), QString(":/needles/other.png"));
    EXPECT_EQ(at(1, Roles::IconRole), QString(":/needles/dovenna.png"));
    // Ids go with the needle type, not the row: a lone dovenna12 in row 0 still answers to 2 in
    // the tests below, and murela12 to 4.
    EXPECT_EQ(at(0, Roles::ItemIdRole), 1);
    EXPECT_EQ(at(1, Roles::ItemIdRole), 2);
    // The catalogue entry for "other" has no gauge, which this role shows as 0.0.
    EXPECT_EQ(at(0, Roles::GaugeRole), 0.0);
    EXPECT_EQ(at(1, Roles::GaugeRole), 12.0);
    EXPECT_EQ(at(1, Roles::SelectedRole), false);
    EXPECT_EQ(at(1, Roles::NoteRole), QString());
    EXPECT_FALSE(at(1, Qt::UserRole + 8).isValid());
    EXPECT_EQ(model->roleNames().size(), 7);
}

TEST_F(NeedleSelectionsTest, NewRowsAnnounceTheirPresenceAndNoNeedle) {
    QSignalSpy has(model.get(), &NeedleSelections::hasNeedlesChanged);
    QSignalSpy needles(model.get(), &NeedleSelections::needleChanged);
    QSignalSpy labels(model.get(), &NeedleSelections::needleLabelChanged);
    model->onNewNeedles({"dovenna12"});
    model->onNewNeedles({"murela12"});
    // Presence is signalled only when it flips, so the second non-empty list adds nothing here,
    // while needleChanged comes with both calls and carries an empty needle.
    ASSERT_EQ(has.count(), 1);
    EXPECT_TRUE(has.last().at(0).toBool());
    EXPECT_EQ(needles.count(), 2);
    EXPECT_TRUE(lastNeedle(needles).empty());

    // The only row is murela12, so 2 matches nothing and 4 makes the choice.
    model->onAction(2);
    model->onAction(4);
    EXPECT_EQ(model->needleLabel(), "Murela-12");
    model->onNewNeedles({});
    ASSERT_EQ(has.count(), 2);
    EXPECT_FALSE(has.last().at(0).toBool());
    EXPECT_TRUE(lastNeedle(needles).empty());
    EXPECT_EQ(labels.last().at(0).toString(), QString());
    EXPECT_FALSE(model->hasNeedles());
}

TEST_F(NeedleSelectionsTest, TapsToggleOneNeedleAtATime) {
    model->onNewNeedles({"other", "dovenna12", "other"});
    // Drops the events of filling the rows, so the first tap is compared with its own changes
    // only.
    changes.take();
    QSignalSpy needles(model.get(), &NeedleSelections::needleChanged);
    QSignalSpy chosen(model.get(), &NeedleSelections::needleChosen);

    // The taps build on each other, so their order matters. After 2 selects row 1, tapping 1
    // changes all three rows: row 1 goes off, rows 0 and 2 go on. Tapping 1 again clears both. Ids
    // without a row, 9 and -1, clear the selection too.
    const struct {
        int itemID;
        QStringList events;
        const char* needle; ///< text of the needle in use, empty for none
        const char* label;
        int chosen; ///< needleChosen emitted so far
    } taps[] = {
        {2, {"change 1 [263]"}, "Dovenna-12", "Dovenna-12", 1},
        // Both rows of one type together; "other" gives no label.
        {1, {"change 0 [263]", "change 1 [263]", "change 2 [263]"}, "Other", "", 2},
        {1, {"change 0 [263]", "change 2 [263]"}, "", "", 2},
        {2, {"change 1 [263]"}, "Dovenna-12", "Dovenna-12", 3},
        {9, {"change 1 [263]"}, "", "", 3},
        {2, {"change 1 [263]"}, "Dovenna-12", "Dovenna-12", 4},
        {-1, {"change 1 [263]"}, "", "", 4},
    };
    for (const auto& tap : taps) {
        model->onAction(tap.itemID);
        EXPECT_EQ(changes.take(), tap.events) << tap.itemID;
        const NeedleWrapper needle = lastNeedle(needles);
        // An empty wrapper has no needle to read the text from, hence the test before the
        // dereference.
        EXPECT_EQ(needle.empty() ? QString() : needle.needle->text, QString(tap.needle));
        EXPECT_EQ(model->needleLabel(), QString(tap.label));
        EXPECT_EQ(chosen.count(), tap.chosen) << tap.itemID;
    }
    // Each of the seven taps reports a needle, be it an empty one; needleChosen stops at 4 because
    // clearing does not count as choosing.
    EXPECT_EQ(needles.count(), 7);
}

TEST_F(NeedleSelectionsTest, LastUseComesFromTheSettings) {
    model->onNewNeedles({"other", "dovenna12", "murela12"});
    changes.take();
    const QDateTime now = QDateTime::currentDateTime();
    auto settings = std::make_shared<user::Settings>();
    settings->needleUsage = {{NeedleType::other, now.addDays(-3)},
                             {NeedleType::dovenna12, now.addDays(-1)},
                             {NeedleType::dovenna12, now}};
    holder.userSettings.set(settings);
    // Row 2 has no usage entry but changes as well: without settings its note was empty, now it
    // reads "Never used".
    EXPECT_EQ(changes.take(),
              (QStringList{"change 0 [262,261]", "change 1 [262,261]", "change 2 [262,261]"}));
    EXPECT_EQ(at(1, Roles::DateTimeRole).toDateTime(), now.addDays(-1)) << "the first entry";
    EXPECT_EQ(at(1, Roles::NoteRole).toString(), "Last used 1 day(s) ago");
    EXPECT_EQ(at(2, Roles::NoteRole).toString(), "Never used");
    EXPECT_TRUE(at(2, Roles::DateTimeRole).toDateTime().isNull());

    // Newest first, never used last.
    auto* sorted = qvariant_cast<QSortFilterProxyModel*>(model->sortedList());
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(namesIn(*sorted), (std::vector<std::string>{"Dovenna-12", "Other", "Murela-12"}));

    model->updateUserSettings(settings);
    EXPECT_TRUE(changes.take().isEmpty()) << "the same settings change nothing";

    model->updateUserSettings(nullptr);
    // Row 2 already read "Never used" with a null date, so losing the settings alters only rows 0
    // and 1.
    EXPECT_EQ(changes.take(), (QStringList{"change 0 [262,261]", "change 1 [262,261]"}));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(at(row, Roles::NoteRole).toString(), "Never used");
    }
}

TEST_F(NeedleSelectionsTest, ListenersGetTheNeedleInUseAtOnceThenEveryChange) {
    model->onNewNeedles({"dovenna12"});
    model->onAction(2);
    test::NeedleListener listener;
    model->newListener(&listener);
    // Nothing was tapped since the listener joined; this entry is the needle that was already in
    // use.
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0].needle->needle, NeedleType::dovenna12);
    model->onAction(2);
    ASSERT_EQ(listener.seen.size(), 2u);
    EXPECT_TRUE(listener.seen[1].empty());

    QObject plain;
    // The message is checked as well as the type, so the call is wrapped by hand; returning
    // normally must then be reported as a failure explicitly.
    try {
        model->newListener(&plain);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Connecting to image signals failed because the object 'QObject' "
                               "contains none of the required slots");
    }
}

} // namespace
} // namespace qov::workflow
