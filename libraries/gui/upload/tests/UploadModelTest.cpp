// The list of transfers: rows, counts, notifications, cancel and retry per destination, the
// sorted view and the clean-up of succeeded rows.

#include "gui/upload/UploadModel.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/ModelLog.h"
#include "gui/listmodel/AnimatedSortProxy.h"

#include <QLocale>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::upload {
namespace {

// Drives an UploadModel through its public calls and checks the signals it sends, written down as
// short strings in the order they arrive. Fixture owns everything a test needs: a clock the test
// sets by hand, the directory property the model watches, the model and the log. A test calls the
// model, then compares what take() returns with the expected list; take() also empties the log, so
// each comparison covers only the calls since the last one. Role and status numbers are spelled
// out in the expected strings, so renumbering those enums breaks these tests.
class DirSource : public QObject {
    Q_OBJECT
public:
    DirSource() : dir(this, &DirSource::dirChanged, QString("/a")) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

class TickCounter : public QObject {
public:
    // A filter sees an event before the watched object does, so a tick is counted just ahead of
    // the model's own handling. Returning false passes the event on; true would swallow it and the
    // clean-up would never run.
    bool eventFilter(QObject*, QEvent* event) override {
        ticks += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
    int ticks = 0;
};

const QDateTime t0(QDate(2026, 3, 4), QTime(10, 0));

// Each call draws new ids, so two calls give two different exams. The session start is fixed
// because the notification texts are checked against that date.
ExamPtr makeExam() {
    exam::Exam exam;
    exam.id = QUuid::createUuid();
    exam::Session session;
    session.id = QUuid::createUuid();
    session.start = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    exam.sessions.push_back(session);
    return std::make_shared<const exam::Exam>(exam);
}

// Members are built in the order they are declared, and that order matters: now and source come
// before model, whose constructor receives the directory property and a clock that reads now. The
// connections are made in the constructor body, when log and texts exist too.
struct Fixture {
    // The default of 900000 ms is 15 minutes, so the clean-up stays out of tests that do not ask
    // for it; the clean-up test passes 5 ms.
    explicit Fixture(int cleanupMs = 900000)
        : model(
              source.dir, nullptr, [this] { return now; }, cleanupMs) {
        using M = UploadModel;
        // The roles keep the order in which the model lists them, so a change of order fails a
        // test. The rows concerned are not logged.
        QObject::connect(&model, &M::dataChanged, [this](auto&, auto&, const QVector<int>& r) {
            QStringList roles;
            for (int role : r) {
                roles << QString::number(role);
            }
            log.push_back("change " + roles.join(',').toStdString());
        });
        // The text goes to a list of its own because it holds a date in the machine's locale; the
        // log keeps only the type, which is the same everywhere.
        QObject::connect(&model, &M::notify, [this](NotificationType type, const QString& text) {
            log.push_back("notify " + std::to_string(static_cast<int>(type)));
            texts.push_back(text);
        });
        // Ids are random, so the log says only whether the id is that of the fixture's exam. That
        // keeps the expected strings constant.
        QObject::connect(&model, &M::dicomSucceeded,
                         [this](QUuid id, const QString& ae, const QString& ip) {
                             log.push_back("dicomSucceeded " + (ae + " " + ip).toStdString() +
                                           (id == examId ? " exam" : " other"));
                         });
        QObject::connect(&model, &M::inProgressUploadCountChanged,
                         [this](int n) { log.push_back("inProgress " + std::to_string(n)); });
        QObject::connect(&model, &M::failedUploadCountChanged,
                         [this](int n) { log.push_back("failed " + std::to_string(n)); });
        // Qt lets a receiver take fewer arguments than the signal sends. The upload's id, which
        // comes last in the three cancel signals, is left out here and checked in
        // RemovingARowCancelsOnlyItsRunningTransfer.
        QObject::connect(&model, &M::cancelCloudUpload, [this](QUuid id) {
            log.push_back(std::string("cancelCloud") + (id == examId ? " exam" : " other"));
        });
        QObject::connect(&model, &M::cancelDicomUpload,
                         [this](QUuid id, const QString& ae, const QString& ip) {
                             log.push_back("cancelDicom " + (ae + " " + ip).toStdString() +
                                           (id == examId ? " exam" : " other"));
                         });
        QObject::connect(&model, &M::cancelExport, [this](QUuid id, process::ExportFormat f) {
            log.push_back("cancelExport " + std::to_string(static_cast<int>(f)) +
                          (id == examId ? " exam" : " other"));
        });
        // This compares pointers, not contents: a retry has to hand back the very exam object that
        // was added, and an equal copy would be logged as "other".
        QObject::connect(&model, &M::retryCloudUpload, [this](ExamPtr e) {
            log.push_back(std::string("retryCloud") + (e == exam ? " exam" : " other"));
        });
        QObject::connect(&model, &M::retryDicomUpload,
                         [this](ExamPtr e, const QString& ae, const QString& ip) {
                             log.push_back("retryDicom " + (ae + " " + ip).toStdString() +
                                           (e == exam ? " exam" : " other"));
                         });
        QObject::connect(&model, &M::retryExport, [this](ExamPtr e, process::ExportFormat f) {
            log.push_back("retryExport " + std::to_string(static_cast<int>(f)) +
                          (e == exam ? " exam" : " other"));
        });
    }

    std::vector<std::string> take() { return std::exchange(log, {}); }
    // Rows count in the model's own order, which is the order of adding, not that of the sorted
    // view.
    QVariant at(int row, UploadRoles role) const {
        return model.index(row, 0).data(static_cast<int>(role));
    }

    QDateTime now = t0;
    ExamPtr exam = makeExam();
    QUuid examId = exam->id;
    DirSource source;
    UploadModel model;
    // The testers are declared after the model, so they are destroyed before the model they watch.
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&model);
    std::unique_ptr<QAbstractItemModelTester> sortedTester = test::checkModel(model.sortedProxy());
    std::vector<std::string> log;
    std::vector<QString> texts;
};

using Log = std::vector<std::string>;

TEST(UploadModel, ProgressKeepsPercentInRangeAndNeverSucceeds) {
    Fixture f;
    const QUuid id = QUuid::createUuid();
    f.model.addCloudItem(id, f.exam);
    EXPECT_EQ(f.take(), Log{"inProgress 1"});
    // 101 and -1 lie just outside 0 to 100, and the third id has no row. None of the three may
    // send a signal.
    f.model.progress(id, 101);
    f.model.progress(id, -1);
    f.model.progress(QUuid::createUuid(), 40);
    EXPECT_EQ(f.take(), Log{});
    // The first valid report changes two things, the percent (263) and the status, from 0 to 1
    // (264). The same report again changes neither and stays silent.
    f.model.progress(id, 40);
    EXPECT_EQ(f.take(), Log{"change 263,264"});
    f.model.progress(id, 40);
    EXPECT_EQ(f.take(), Log{});
    // Reaching 100 changes the percent alone. The row stays in progress and counted until
    // succeeded() is called.
    f.model.progress(id, 100);
    EXPECT_EQ(f.take(), Log{"change 263"});
    EXPECT_EQ(f.at(0, UploadRoles::percent).toInt(), 100);
    EXPECT_EQ(f.at(0, UploadRoles::status).toInt(), 1);
    EXPECT_EQ(f.model.inProgressUploadCount(), 1);
}

TEST(UploadModel, DicomSuccessSignalsInOrder) {
    Fixture f;
    const QUuid id = QUuid::createUuid();
    f.model.addDicomItem(id, f.exam, "AE1", "10.0.0.2");
    f.take();
    f.now = t0.addSecs(120);
    f.model.succeeded(id);
    // The row is already updated when the notification goes out, and the count follows last. No
    // progress was reported before, so the percent changes along with the status and the upload
    // time.
    EXPECT_EQ(f.take(), (Log{"change 263,264,266", "notify 0", "dicomSucceeded AE1 10.0.0.2 exam",
                             "inProgress 0"}));
    // Formatted with the same locale as the test process, so the comparison holds on any machine.
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 3, 1), QTime(9, 30)), QLocale::ShortFormat);
    EXPECT_EQ(f.texts.at(0), "Successfully exported exam from " + date + " to AE1");
    EXPECT_EQ(f.at(0, UploadRoles::status).toInt(), 3);
    EXPECT_EQ(f.at(0, UploadRoles::uploadedDateTime).toDateTime(), f.now);
    EXPECT_EQ(f.at(0, UploadRoles::destinationType).toString(), "dicomexport");

    // An unknown id changes nothing but still settles the counts.
    f.model.succeeded(QUuid::createUuid());
    f.model.failed(QUuid::createUuid());
    EXPECT_EQ(f.take(), Log{});
}

TEST(UploadModel, FailedCloudRowMovesBothCountsAndRecoversOnProgress) {
    Fixture f;
    const QUuid id = QUuid::createUuid();
    f.model.addCloudItem(id, f.exam);
    f.model.addCloudItem(QUuid::createUuid(), makeExam());
    f.model.progress(id, 30);
    f.take();
    f.model.failed(id);
    // Two rows were in progress; one fails, so that count goes from 2 to 1 and the failed count
    // from 0 to 1. The percent stays at the 30 last reported.
    EXPECT_EQ(f.take(), (Log{"change 264", "notify 2", "inProgress 1", "failed 1"}));
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 3, 1), QTime(9, 30)), QLocale::ShortFormat);
    EXPECT_EQ(f.texts.at(0), "Unable to export exam from " + date + " to Quorvel Cloud");
    EXPECT_EQ(f.at(0, UploadRoles::percent).toInt(), 30);
    EXPECT_EQ(f.at(0, UploadRoles::destination).toString(), "Quorvel Cloud");
    EXPECT_EQ(f.at(0, UploadRoles::destinationType).toString(), "quorvelcloudexport");

    // The percent repeats the stored 30, so only the status is reported as changed. The report
    // still counts, since it brings the row back from failed to in progress.
    f.model.progress(id, 30);
    EXPECT_EQ(f.take(), (Log{"change 264", "inProgress 2", "failed 0"}));
}

TEST(UploadModel, CancelAndRetryFollowTheDestination) {
    struct Case {
        const char* name;
        void (*add)(Fixture&, const QUuid&);
        bool retry;
        Log expected;
    };
    // These lambdas capture nothing, which lets them convert to the plain function pointer in
    // Case; the fixture therefore comes in as an argument.
    const auto cloud = [](Fixture& f, const QUuid& id) { f.model.addCloudItem(id, f.exam); };
    const auto dicom = [](Fixture& f, const QUuid& id) {
        f.model.addDicomItem(id, f.exam, "AE", "1.2.3.4");
    };
    const auto png = [](Fixture& f, const QUuid& id) {
        f.model.addExportItem(id, f.exam, process::ExportFormat::png);
    };
    const std::vector<Case> cases = {
        {"cancel cloud", cloud, false, {"cancelCloud exam", "inProgress 0"}},
        {"cancel dicom", dicom, false, {"cancelDicom AE 1.2.3.4 exam", "inProgress 0"}},
        {"cancel export", png, false, {"cancelExport 2 exam", "inProgress 0"}},
        {"retry cloud", cloud, true, {"retryCloud exam", "inProgress 0"}},
        {"retry dicom", dicom, true, {"retryDicom AE 1.2.3.4 exam", "inProgress 0"}},
        {"retry export", png, true, {"retryExport 2 exam", "inProgress 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QUuid id = QUuid::createUuid();
        c.add(f, id);
        f.take();
        test::SignalLog rows(&f.model);
        (f.model.*(c.retry ? &UploadModel::reuploadItem : &UploadModel::removeUploadItem))(id);
        // A retry takes the row out just as a cancel does, after handing the exam on in its
        // signal, so in both cases the count falls from 1 to 0.
        EXPECT_EQ(f.take(), c.expected);
        EXPECT_EQ(rows.take(), QStringList{"remove 0"});
        // A second call finds no row.
        (f.model.*(c.retry ? &UploadModel::reuploadItem : &UploadModel::removeUploadItem))(id);
        EXPECT_EQ(f.take(), Log{});
    }
}

// Only a row whose transfer still runs has something to cancel, and its cancel names that
// transfer: a finished row may sit beside a newer send of the same exam to the same place.
TEST(UploadModel, RemovingARowCancelsOnlyItsRunningTransfer) {
    using Add = void (*)(UploadModel&, const QUuid&, const ExamPtr&);
    const std::pair<const char*, Add> destinations[] = {
        {"cloud", [](UploadModel& m, const QUuid& id, const ExamPtr& e) { m.addCloudItem(id, e); }},
        {"dicom", [](UploadModel& m, const QUuid& id,
                     const ExamPtr& e) { m.addDicomItem(id, e, "AE", "1.2.3.4"); }},
        {"export", [](UploadModel& m, const QUuid& id,
                      const ExamPtr& e) { m.addExportItem(id, e, process::ExportFormat::png); }},
    };
    // One way to bring a row to a state, and whether removing it there must send a cancel. A row
    // that was only announced counts as running, although no progress has come.
    struct State {
        const char* name;
        void (*reach)(UploadModel&, const QUuid&);
        bool cancels;
    };
    const State states[] = {
        {"announced", [](UploadModel&, const QUuid&) {}, true},
        {"in progress", [](UploadModel& m, const QUuid& id) { m.progress(id, 40); }, true},
        {"failed",
         [](UploadModel& m, const QUuid& id) {
             m.progress(id, 40);
             m.failed(id);
         },
         false},
        {"succeeded", [](UploadModel& m, const QUuid& id) { m.succeeded(id); }, false},
    };
    for (const auto& [destination, add] : destinations) {
        for (const State& state : states) {
            SCOPED_TRACE(std::string(destination) + ", " + state.name);
            Fixture f;
            std::vector<QUuid> cancelled;
            QObject::connect(&f.model, &UploadModel::cancelCloudUpload,
                             [&](QUuid, QUuid upload) { cancelled.push_back(upload); });
            QObject::connect(
                &f.model, &UploadModel::cancelDicomUpload,
                [&](QUuid, QString, QString, QUuid upload) { cancelled.push_back(upload); });
            QObject::connect(
                &f.model, &UploadModel::cancelExport,
                [&](QUuid, process::ExportFormat, QUuid upload) { cancelled.push_back(upload); });
            const QUuid old = QUuid::createUuid();
            const QUuid later = QUuid::createUuid();
            add(f.model, old, f.exam);
            state.reach(f.model, old);
            add(f.model, later, f.exam); // the exam sent again to the same place
            f.model.removeUploadItem(old);
            // Both rows share exam and destination, so the upload id alone tells them apart. The
            // later one must never be named, and its row must remain.
            EXPECT_EQ(cancelled, state.cancels ? std::vector<QUuid>{old} : std::vector<QUuid>{});
            ASSERT_EQ(f.model.rowCount(), 1);
            EXPECT_EQ(f.at(0, UploadRoles::uploadID).toUuid(), later);
        }
    }
}

TEST(UploadModel, ReAddingRestartsTheRowAndReportsWhatDiffers) {
    Fixture f;
    const QUuid id = QUuid::createUuid();
    f.model.addCloudItem(id, f.exam);
    f.take();
    f.model.addCloudItem(id, f.exam);
    // Nothing differs, not even the start time, because the clock has not moved.
    EXPECT_EQ(f.take(), Log{}); // same clock, same everything

    f.model.progress(id, 50);
    f.take();
    f.now = t0.addSecs(5);
    f.model.addCloudItem(id, f.exam);
    // The percent falls back from 50, the status returns to 0 and the start time moves on by 5
    // seconds.
    EXPECT_EQ(f.take(), Log{"change 263,264,265"});
    EXPECT_EQ(f.at(0, UploadRoles::status).toInt(), 0);

    f.model.addDicomItem(id, makeExam(), "AE", "ip");
    // The clock stands still and the row is already at its start, so only the roles tied to exam
    // and destination are reported. The next call keeps "AE" and changes the address and the exam,
    // and the same five are listed.
    EXPECT_EQ(f.take(), Log{"change 262,258,259,260,261"});
    f.model.addDicomItem(id, f.exam, "AE", "other ip");
    EXPECT_EQ(f.take(), Log{"change 262,258,259,260,261"});
    EXPECT_EQ(f.model.rowCount(), 1);
}

TEST(UploadModel, SortedViewPutsTheLatestStartFirst) {
    Fixture f;
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    f.model.addCloudItem(first, f.exam);
    f.now = t0.addSecs(60);
    f.model.addExportItem(second, f.exam, process::ExportFormat::jpeg);
    auto* sorted = f.model.sortedProxy();
    ASSERT_EQ(sorted->rowCount(), 2);
    EXPECT_TRUE(sorted->isSorted());
    EXPECT_EQ(sorted->index(0, 0).data(static_cast<int>(UploadRoles::uploadID)).toUuid(), second);
    // The model itself keeps the order of adding; only the proxy reorders.
    EXPECT_EQ(f.at(0, UploadRoles::uploadID).toUuid(), first);
    EXPECT_EQ(f.model.sortedList().value<QObject*>(), sorted);
}

TEST(UploadModel, PatientDirectoryChangeEmptiesTheList) {
    Fixture f;
    f.model.addCloudItem(QUuid::createUuid(), f.exam);
    // 257 is the number of the role that holds the upload's id. One failed and one queued row make
    // both counts nonzero, so the reset has to report both.
    f.model.failed(f.model.index(0, 0).data(257).toUuid());
    f.model.addCloudItem(QUuid::createUuid(), f.exam);
    f.take();
    test::SignalLog rows(&f.model);
    f.source.dir.set("/b");
    EXPECT_EQ(f.model.rowCount(), 0);
    EXPECT_EQ(f.take(), (Log{"inProgress 0", "failed 0"}));
    f.model.addCloudItem(QUuid::createUuid(), f.exam);
    // Same text again: the property does not change, so the slot is called directly.
    QMetaObject::invokeMethod(&f.model, "onPatientDirChanged", Q_ARG(QString, "/b"));
    EXPECT_EQ(f.model.rowCount(), 0);
    // The first reset comes from the property, the second from the direct call: the slot empties
    // the list even when the directory is the same.
    EXPECT_EQ(rows.take(), (QStringList{"reset", "insert 0", "reset"}));
}

TEST(UploadModel, CleanUpRemovesRowsSucceededAnHourAgo) {
    Fixture f(5);
    TickCounter counter;
    f.model.installEventFilter(&counter);
    const QUuid old = QUuid::createUuid();
    const QUuid recent = QUuid::createUuid();
    const QUuid failed = QUuid::createUuid();
    f.model.addCloudItem(old, f.exam);
    f.model.addCloudItem(recent, f.exam);
    f.model.addCloudItem(failed, f.exam);
    f.model.succeeded(old);
    f.now = t0.addSecs(60);
    f.model.succeeded(recent);
    f.model.failed(failed);

    // The clock now stands at t0 plus 3600 seconds. The old row succeeded at t0, exactly 60
    // minutes ago, and goes; the recent one succeeded 60 seconds later and stays.
    f.now = t0.addSecs(59 * 60 + 60); // recent: 59 minutes; old: 60 minutes
    // Waiting for one more tick, rather than for a row count, proves that a clean-up ran with the
    // new time and spared the recent row.
    const int target = counter.ticks + 1;
    ASSERT_TRUE(test::processUntil([&] { return counter.ticks >= target; }));
    ASSERT_EQ(f.model.rowCount(), 2);
    EXPECT_EQ(f.at(0, UploadRoles::uploadID).toUuid(), recent);
    EXPECT_EQ(f.at(1, UploadRoles::uploadID).toUuid(), failed);

    // Now the recent row reaches 60 minutes as well. The failed row is left, since age removes
    // only rows that succeeded.
    f.now = t0.addSecs(60 + 3600);
    ASSERT_TRUE(test::processUntil([&] { return f.model.rowCount() == 1; }));
    EXPECT_EQ(f.model.failedUploadCount(), 1);
}

} // namespace
} // namespace qov::upload

#include "UploadModelTest.moc"
