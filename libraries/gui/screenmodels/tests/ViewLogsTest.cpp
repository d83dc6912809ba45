/*
 * Exercises a log viewer that subscribes to chosen log levels and lists the records it receives as
 * model rows, with a second model for the levels themselves. A record is not added while it is
 * being logged: it is posted through a function queue and becomes a row when the event loop runs,
 * so the tests drain events between logging and checking. Switching a level in the viewer also
 * changes whether that level is enabled in the global log. The cases cover switching, the row
 * limit, filtering, time formatting and records still on their way.
 */
#include "core/testsupport/ModelLog.h"

#include "core/log/Log.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "gui/screenmodels/ViewLogs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace qov::model {
namespace {

using test::SignalLog;

// Declaration order matters: the queue needs its target, the viewer needs the queue, and the
// testers go before the models they watch.
struct ViewLogsTest : ::testing::Test {
    QObject target;
    std::shared_ptr<const FunctionQueue> queue{FunctionQueue::create(&target)};
    int offsetSeconds = 0;
    // Replaces local time, so the results do not depend on the machine's time zone. The lambda
    // reads offsetSeconds at each call, which lets a test change the zone midway.
    ViewLogs viewer{queue, nullptr, [this](qint64 msecs) {
                        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC,
                                                              offsetSeconds);
                    }};
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&viewer);
    std::unique_ptr<QAbstractItemModelTester> levelsTester = test::checkModel(viewer.levels());

    // Delivers what is still posted while the viewer exists, since members are destroyed after
    // this body.
    ~ViewLogsTest() override { test::drainEvents(); }

    QString text(int row, int role) const { return viewer.index(row, 0).data(role).toString(); }
    // Role 259 of the levels model is the checked state; 257 is the level number and 258 its name.
    bool checked(int level) const { return viewer.levels()->index(level, 0).data(259).toBool(); }
};

TEST_F(ViewLogsTest, ToggleSwitchesALevelOnAndOff) {
    QOV_LOG(info) << "before";
    QSignalSpy levelChanges(viewer.levels(), &QAbstractItemModel::dataChanged);
    viewer.toggle(3);
    EXPECT_TRUE(checked(3));
    EXPECT_TRUE(log::isEnabled(log::Level::info));
    QOV_LOG(info) << "on";
    // Only level 3 is on, so neither this record nor the earlier "before" may show up as a row.
    QOV_LOG(warn) << "other level";
    test::drainEvents();
    ASSERT_EQ(viewer.rowCount(), 1);
    EXPECT_EQ(text(0, ViewLogs::messageRole), "on");
    EXPECT_EQ(text(0, ViewLogs::levelRole), "info");
    EXPECT_EQ(text(0, ViewLogs::sourceFileRole),
              "libraries/gui/screenmodels/tests/ViewLogsTest.cpp");
    // GoogleTest puts the body of a test into a method called TestBody, which is the function name
    // the log records.
    EXPECT_EQ(text(0, ViewLogs::sourceFunctionRole), "TestBody");
    EXPECT_GT(viewer.index(0, 0).data(ViewLogs::sourceLineRole).toInt(), 0);

    viewer.toggle(3);
    EXPECT_FALSE(checked(3));
    EXPECT_FALSE(log::isEnabled(log::Level::info));
    QOV_LOG(info) << "off";
    test::drainEvents();
    EXPECT_EQ(viewer.rowCount(), 1);

    // Levels run from 0 to 7; numbers outside are ignored, so the only two changes are those of
    // level 3.
    viewer.toggle(8);
    viewer.toggle(-1);
    ASSERT_EQ(levelChanges.count(), 2);
    EXPECT_EQ(levelChanges.at(0).at(0).toModelIndex().row(), 3);
    EXPECT_EQ(levelChanges.at(0).at(2).value<QVector<int>>(), QVector<int>{259});
}

TEST_F(ViewLogsTest, LevelsAreNamedAndSwitchedOnOnlyOnce) {
    EXPECT_EQ(viewer.levels()->rowCount(), 8);
    EXPECT_EQ(viewer.levels()->index(6, 0).data(258).toString(), "trace");
    EXPECT_EQ(viewer.levels()->index(6, 0).data(257).toInt(), 6);
    EXPECT_FALSE(viewer.levels()->index(8, 0).data(258).isValid());

    SignalLog changes(viewer.levels());
    viewer.connectLevels({log::Level::debug, log::Level::error});
    // Debug is already on and 9 is no level, so this call adds no change. The single row below
    // shows that debug was not subscribed twice.
    viewer.connectLevels({log::Level::debug, static_cast<log::Level>(9)});
    EXPECT_EQ(changes.take(), (QStringList{"change 4 [259]", "change 1 [259]"}));
    EXPECT_TRUE(checked(4));
    QOV_LOG(debug) << "once";
    test::drainEvents();
    EXPECT_EQ(viewer.rowCount(), 1);
}

TEST_F(ViewLogsTest, KeepsTheLatestHundredRecordsFromAWorker) {
    viewer.toggle(3);
    std::thread worker([] {
        for (int i = 0; i <= 100; ++i) {
            QOV_LOG(info) << "record " << i;
        }
    });
    worker.join();
    // Attaching after the worker has ended misses nothing, because its records are only posted and
    // become rows when this thread processes events.
    SignalLog rows(&viewer);
    // 101 records make 101 inserts, and passing the limit of 100 adds one removal: 102 events.
    ASSERT_TRUE(test::processUntil([&] { return rows.events.size() >= 102; }));
    // The new row goes in before the oldest goes out, so the model holds 101 rows for a moment.
    EXPECT_EQ(rows.events.mid(99), (QStringList{"insert 99", "insert 100", "remove 0"}));
    ASSERT_EQ(viewer.rowCount(), 100);
    EXPECT_EQ(text(0, ViewLogs::messageRole), "record 1");
    EXPECT_EQ(text(99, ViewLogs::messageRole), "record 100");

    viewer.clear();
    EXPECT_EQ(viewer.rowCount(), 0);
    // Clearing drops the rows but leaves the level switched on.
    QOV_LOG(info) << "after clear";
    test::drainEvents();
    EXPECT_EQ(viewer.rowCount(), 1);
}

TEST_F(ViewLogsTest, FilterMatchesTheSourceFileIgnoringCase) {
    viewer.toggle(2);
    QSignalSpy filterChanges(&viewer, &ViewLogs::filterChanged);
    viewer.setFilter("SCREENMODELS/TESTS");
    viewer.setFilter("SCREENMODELS/TESTS");
    EXPECT_EQ(filterChanges.count(), 1);
    QOV_LOG(warn) << "kept";
    // Published directly, because the logging macro would record this test's own path as the
    // source file.
    log::publish(log::Level::warn, log::Info{"/src/libraries/core/other.cpp", 3, "f"}, "dropped");
    test::drainEvents();
    ASSERT_EQ(viewer.rowCount(), 1);
    EXPECT_EQ(text(0, ViewLogs::messageRole), "kept");

    // A new filter applies to records that arrive later; rows already listed stay, even if they
    // would not match.
    viewer.setFilter("core");
    EXPECT_EQ(viewer.rowCount(), 1);
    log::publish(log::Level::warn, log::Info{"/src/libraries/core/other.cpp", 3, "f"}, "now kept");
    test::drainEvents();
    ASSERT_EQ(viewer.rowCount(), 2);
    // The path is shown from "libraries/" on, without the folders in front.
    EXPECT_EQ(text(1, ViewLogs::sourceFileRole), "libraries/core/other.cpp");
}

TEST_F(ViewLogsTest, TimesCarryTheirOffsetFromUtc) {
    viewer.toggle(0);
    QOV_LOG(fatal) << "utc";
    test::drainEvents();
    // Changed after the first record became a row. That row still ends in "Z" below, so a time is
    // fixed by the time the record arrives and not worked out on reading.
    offsetSeconds = 2 * 3600;
    QOV_LOG(fatal) << "east";
    test::drainEvents();
    ASSERT_EQ(viewer.rowCount(), 2);
    EXPECT_TRUE(text(0, ViewLogs::logTimeRole).endsWith("Z"))
        << text(0, ViewLogs::logTimeRole).toStdString();
    EXPECT_TRUE(text(1, ViewLogs::logTimeRole).endsWith("+02:00"));
    // The literals serve only for their lengths, 18 and 10 characters.
    EXPECT_EQ(text(1, ViewLogs::logTimeRole).size(), QString("HH:mm:ss.zzz+02:00").size());
    EXPECT_EQ(text(1, ViewLogs::logDateRole).size(), QString("yyyy-MM-dd").size());
}

TEST_F(ViewLogsTest, ARecordPostedBeforeItsLevelWentOffStillArrives) {
    viewer.toggle(3);
    QOV_LOG(info) << "in flight";
    // Switching off stops new records but does not recall one that is already in the queue.
    viewer.toggle(3);
    EXPECT_EQ(viewer.rowCount(), 0);
    test::drainEvents();
    ASSERT_EQ(viewer.rowCount(), 1);
    EXPECT_EQ(text(0, ViewLogs::messageRole), "in flight");
}

TEST_F(ViewLogsTest, NothingArrivesWithoutALevelOrAfterTheViewerIsGone) {
    QOV_LOG(fatal) << "nobody listens";
    test::drainEvents();
    EXPECT_EQ(viewer.rowCount(), 0);

    auto gone = std::make_unique<ViewLogs>(queue);
    gone->toggle(3);
    QOV_LOG(info) << "posted to a viewer about to go";
    // Destroying the viewer must switch its level off and make the posted record harmless. The
    // queue lives on, so the drain below would otherwise run a call into a destroyed object.
    gone.reset();
    EXPECT_FALSE(log::isEnabled(log::Level::info));
    test::drainEvents();
}

} // namespace
} // namespace qov::model
