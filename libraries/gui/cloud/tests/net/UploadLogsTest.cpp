#include "gui/cloud/transfer/UploadLogs.h"
#include "core/log/Level.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "core/util/Version.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::cloud {
namespace {

// Carries the change signals to which the four properties of Harness are bound. Because a class
// with Q_OBJECT is defined in this source file, the moc include at the end is required.
class Inputs : public QObject {
    Q_OBJECT
signals:
    void serialChanged(QString serial);
    void hardwareChanged(QString version);
    void onlineChanged(bool online);
    void stateChanged(Qt::ApplicationState state);
};

/// The notify signals of an uploader.
struct Notices : std::vector<std::pair<NotificationType, QString>> {
    explicit Notices(UploadLogs& logs) {
        // The lambda holds this object's address and the connection has no context object, so it
        // lasts as long as logs. Nothing may be emitted to a Notices that is gone or has moved.
        QObject::connect(&logs, &UploadLogs::notify,
                         [this](NotificationType type, QString text) { emplace_back(type, text); });
    }
    int count() const { return static_cast<int>(size()); }
};

struct Submission {
    QStringList texts; ///< serial, firmware, appVersion, device, os, description, zipPath
    Callback callback;
};

/// An uploader with test intervals, a fixed date and recording pack and submit functions.
struct Harness {
    QTemporaryDir dir;
    Inputs inputs;
    PropertyQt<QString> serial{&inputs, &Inputs::serialChanged, QString()};
    PropertyQt<QString> hardware{&inputs, &Inputs::hardwareChanged, QString()};
    PropertyQt<bool> online{&inputs, &Inputs::onlineChanged, true};
    PropertyQt<Qt::ApplicationState> state{&inputs, &Inputs::stateChanged, Qt::ApplicationActive};
    // Handed to the queue on the next line, so it must be constructed before it.
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    QDate today{2026, 3, 4};
    // Grows each time the uploader asks for the date, which lets a test see that checks are
    // running.
    int todayCalls = 0;
    std::vector<QString> packs;
    std::function<void()> packDone;
    // When false, an upload stays at the packing step until the test calls packDone.
    bool packAtOnce = true;
    std::vector<Submission> submissions;
    // Declared last and so destroyed first, while the properties, queue and directory it was built
    // with still exist.
    std::unique_ptr<UploadLogs> logs;

    // The defaults give a check after 20 ms and an hour's wait once the day's upload is done.
    // Tests of manual uploads pass 600000, which puts the first automatic check ten minutes off
    // and out of their way.
    void make(int retryMs = 20, int dailyMs = 3600000) {
        UploadLogs::Timing timing;
        timing.retryMs = retryMs;
        timing.dailyMs = dailyMs;
        timing.today = [this] {
            ++todayCalls;
            return today;
        };
        logs = std::make_unique<UploadLogs>(
            serial, hardware, online, state, QDir(dir.path()), queue,
            [this](const QString& s, const QString& f, const QString& a, const QString& d,
                   const QString& o, const QString& desc, const QString& zip, Callback cb) {
                submissions.push_back({{s, f, a, d, o, desc, zip}, std::move(cb)});
            },
            [this](const QString& zipPath, std::function<void()> done) {
                packs.push_back(zipPath);
                QFile file(zipPath);
                // Leaves an empty file, enough for the tests to see whether the uploader removes
                // the package.
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                packDone = std::move(done);
                if (packAtOnce) {
                    packDone();
                }
            },
            nullptr,
            [](version::ArchType arch) {
                // Returns a distinct text for each architecture, so the submitted firmware shows
                // which one was asked for.
                return arch == version::ArchType::bit64 ? QString("boot64") : QString("boot32");
            },
            timing);
    }
    QString zipPath() const { return QDir(dir.path()).absoluteFilePath("logs_package.zip"); }
    bool submitOnce() {
        // Looks only for a non-empty list, so it cannot be used to wait for a second submission.
        return test::processUntil([this] { return !submissions.empty(); });
    }
};

TEST(LogUpload, AutomaticUploadOncePerDay) {
    Harness h;
    h.make();
    QSignalSpy erase(h.logs.get(), &UploadLogs::eraseLogs);
    Notices notify(*h.logs);
    EXPECT_EQ(h.logs->checkIntervalMs(), 20);
    // Construction packs nothing by itself; the first check has to come from the event loop.
    EXPECT_TRUE(h.packs.empty());
    ASSERT_TRUE(h.submitOnce());
    EXPECT_TRUE(QFile::exists(h.zipPath()));
    h.submissions[0].callback(boost::none);
    ASSERT_TRUE(test::processUntil([&] { return !h.logs->uploading(); }));
    EXPECT_EQ(erase.count(), 1);
    EXPECT_EQ(notify.count(), 0);
    EXPECT_FALSE(QFile::exists(h.zipPath()));
    QSettings stored(QDir(h.dir.path()).filePath("logs.ini"), QSettings::IniFormat);
    // The stored day is the one given by the harness, not the machine's.
    EXPECT_EQ(stored.value("last_auto").toDate(), h.today);
    EXPECT_EQ(h.logs->checkIntervalMs(), 3600000);

    // A new object on the same day waits a day's interval after its first check.
    Harness next;
    // Copied before make, so the stored date is in place when the new uploader is built.
    QFile::copy(QDir(h.dir.path()).filePath("logs.ini"),
                QDir(next.dir.path()).filePath("logs.ini"));
    next.make(20, 3600000);
    // The interval starts at 20 and changes to a day's only after a check has found that today's
    // upload is done.
    ASSERT_TRUE(test::processUntil([&] { return next.logs->checkIntervalMs() == 3600000; }));
    EXPECT_TRUE(next.packs.empty());
}

TEST(LogUpload, InactiveOrOfflineOnlyReschedules) {
    for (const bool inactive : {true, false}) {
        SCOPED_TRACE(inactive ? "inactive" : "offline");
        Harness h;
        if (inactive) {
            h.state.set(Qt::ApplicationInactive);
        } else {
            h.online.set(false);
        }
        h.make();
        // Waiting for a third request of the date shows that checks go on after the first one was
        // refused.
        ASSERT_TRUE(test::processUntil([&] { return h.todayCalls >= 3; }));
        EXPECT_TRUE(h.packs.empty());
        EXPECT_EQ(h.logs->checkIntervalMs(), 20);
        // Going active and online is read at the next check.
        h.state.set(Qt::ApplicationActive);
        h.online.set(true);
        ASSERT_TRUE(h.submitOnce());
    }
}

TEST(LogUpload, FailuresRetryAutomaticallyAndTellTheUserWhenManual) {
    Harness h;
    h.make(20);
    // Created before the event loop first runs, so the record of the failure cannot be missed.
    test::LogRecords errors(log::Level::error);
    ASSERT_TRUE(h.submitOnce());
    h.submissions[0].callback(Error{ErrorType::hostNotReachable, "offline"});
    ASSERT_TRUE(test::processUntil([&] { return !h.logs->uploading(); }));
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"Unable to submit logs: Host not reachable: offline"});
    EXPECT_EQ(h.logs->checkIntervalMs(), 20);
    ASSERT_TRUE(test::processUntil([&] { return h.submissions.size() == 2; })); // retried

    Harness manual;
    manual.make(600000);
    QSignalSpy erase(manual.logs.get(), &UploadLogs::eraseLogs);
    Notices notify(*manual.logs);
    manual.logs->manualUpload();
    ASSERT_TRUE(manual.submitOnce());
    manual.submissions[0].callback(Error{ErrorType::operationTimedOut, "slow"});
    ASSERT_TRUE(test::processUntil([&] { return !manual.logs->uploading(); }));
    ASSERT_EQ(notify.count(), 1);
    EXPECT_EQ(notify[0].first, NotificationType::info);
    EXPECT_EQ(notify[0].second, "Unable to submit the logs. Check your internet connection.");
    // A failed upload must not ask for the logs to be erased, although its package is removed all
    // the same.
    EXPECT_EQ(erase.count(), 0);
    EXPECT_EQ(manual.logs->checkIntervalMs(), 600000);
    EXPECT_FALSE(QFile::exists(manual.zipPath()));
}

TEST(LogUpload, ManualSuccessNotifiesAndKeepsTheDate) {
    Harness h;
    h.make(600000);
    Notices notify(*h.logs);
    QSignalSpy erase(h.logs.get(), &UploadLogs::eraseLogs);
    h.logs->manualUpload();
    ASSERT_TRUE(h.submitOnce());
    h.submissions[0].callback(boost::none);
    ASSERT_TRUE(test::processUntil([&] { return !h.logs->uploading(); }));
    ASSERT_EQ(notify.count(), 1);
    EXPECT_EQ(notify[0].first, NotificationType::info);
    EXPECT_EQ(notify[0].second, "Logs successfully submitted");
    EXPECT_EQ(erase.count(), 1);
    QSettings stored(QDir(h.dir.path()).filePath("logs.ini"), QSettings::IniFormat);
    // The date belongs to automatic uploads alone, so after a manual one the day's automatic
    // upload is still due.
    EXPECT_FALSE(stored.contains("last_auto"));
}

TEST(LogUpload, SubmissionTexts) {
    struct Case {
        const char* name;
        QString serial;
        QString hardware;
        QString expectedSerial;
        QString expectedFirmware;
    };
    // Version 2.1.3 leads to the 64-bit name and 1.0.9 to the 32-bit one, while two parts are not
    // enough to decide. Without a serial the firmware is N/A even though the version is complete.
    const Case cases[] = {
        {"no serial", "", "2.1.3", "N/A", "N/A"},
        {"serial, 64-bit scanner", "SN-1", "2.1.3", "SN-1", "boot64"},
        {"serial, 32-bit scanner", "SN-1", "1.0.9", "SN-1", "boot32"},
        {"serial, version of two parts", "SN-1", "2.1", "SN-1", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.make(600000);
        // Set after make, so the texts must come from the properties as they are at the upload,
        // not at construction.
        h.serial.set(c.serial);
        h.hardware.set(c.hardware);
        h.logs->manualUpload();
        ASSERT_TRUE(h.submitOnce());
        const QStringList& texts = h.submissions[0].texts;
        EXPECT_EQ(texts[0], c.expectedSerial);
        EXPECT_EQ(texts[1], c.expectedFirmware);
        EXPECT_EQ(texts[2], QString::fromUtf8(version::fullVersion()));
        EXPECT_TRUE(texts[3].endsWith(" Device"));
        EXPECT_EQ(texts[5], "Description of client logs");
        EXPECT_EQ(texts[6], h.zipPath());
    }
}

TEST(LogUpload, OneUploadAtATime) {
    Harness h;
    // Holds the first upload at the packing step, so that the second request and the timer's
    // checks both meet it.
    h.packAtOnce = false;
    h.make(20);
    QSignalSpy uploading(h.logs.get(), &UploadLogs::uploadingChanged);
    h.logs->manualUpload();
    h.logs->manualUpload();
    EXPECT_EQ(h.packs.size(), 1u);
    EXPECT_TRUE(h.logs->uploading());
    // A check that meets the running upload comes back after the retry interval.
    const int calls = h.todayCalls;
    ASSERT_TRUE(test::processUntil([&] { return h.todayCalls >= calls + 2; }));
    EXPECT_EQ(h.packs.size(), 1u);
    EXPECT_EQ(h.logs->checkIntervalMs(), 20);
    h.packDone();
    ASSERT_TRUE(h.submitOnce());
    h.submissions[0].callback(boost::none);
    // The next check, 20 ms on, may start the day's automatic upload at once: the end of
    // this one is read from the signal, not from a state that may already have moved on.
    ASSERT_TRUE(test::processUntil([&] { return uploading.count() >= 2; }));
    // The first two signals are the start and the end of the manual upload; later ones do not
    // affect the check.
    EXPECT_TRUE(uploading[0][0].toBool());
    EXPECT_FALSE(uploading[1][0].toBool());
}

TEST(LogUpload, DestroyedDuringAnUploadDropsTheCompletions) {
    Harness h;
    h.packAtOnce = false;
    h.make(600000);
    h.logs->manualUpload();
    // Kept beyond the uploader, as with a packer that finishes late. Calling it after the reset
    // must not reach the destroyed object.
    const auto done = h.packDone;
    h.logs.reset();
    done();
    // Runs whatever the late completion may have queued, so that a submission made from there
    // would show in the list.
    test::drainEvents();
    EXPECT_TRUE(h.submissions.empty());
}

} // namespace
} // namespace qov::cloud

#include "UploadLogsTest.moc"
