// What an export reports against what it wrote: the delegator, the queue and the real
// accumulator, wired as the application wires them, with the store's answers held back so
// that items end in a known order; and re-exports that fail over earlier files.

#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
#include "gui/file/SanitizePathPart.h"
#include "gui/file/tests/CleanSetting.h"
#include "gui/file/tests/ExportFixtures.h"
#include "gui/file/tests/ExportStore.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/UploadModel.h"

#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace qov::file {
namespace {

using namespace testing;
using process::ExportFormat;
using qov::test::FileSizeLimit;

/// The export store whose answers for chosen captures and raw files wait until released.
class HeldStore : public ExportStore {
public:
    // Only the first id of a request is matched. The closure keeps copies of the arguments, since
    // the references are gone by the time release() runs it, and it names the base class, so a
    // released request does not pass through holdIf() again.
    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool flag,
                    ImagesDone done) override {
        if (!holdIf(ids.empty() ? QString() : ids.front().toString(),
                    [=] { ExportStore::loadImages(examID, ids, flag, done); })) {
            ExportStore::loadImages(examID, ids, flag, done);
        }
    }
    void filePath(const QString& fileName, PathDone done) override {
        if (!holdIf(fileName, [=] { ExportStore::filePath(fileName, done); })) {
            ExportStore::filePath(fileName, done);
        }
    }

    // Indexing the map makes an empty entry, and that entry alone marks the key as held. It must
    // be there before the request comes in, as a request already answered cannot be held any more.
    void hold(const QString& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_[key];
    }
    void release(const QString& key) {
        // The answers are taken out and the entry erased under the lock, but they run after it is
        // let go: an answer may lead to a further request, and holdIf() would then lock the same
        // non-recursive mutex again. Without the entry, later requests for the key go straight
        // through.
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting.swap(held_[key]);
            held_.erase(key);
        }
        for (const auto& answer : waiting) {
            answer();
        }
    }

    std::vector<Call> exportStatuses() const { return callsOf("setExportStatus"); }

private:
    // Returns true when it took the answer, and the caller must then not answer itself. On false
    // the closure is dropped and the caller answers at once.
    bool holdIf(const QString& key, std::function<void()> answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = held_.find(key);
        if (found == held_.end()) {
            return false;
        }
        found->second.push_back(std::move(answer));
        return true;
    }

    std::mutex mutex_;
    std::map<QString, std::vector<std::function<void()>>> held_;
};

// Owns the property that the transfer list and the completed controller are built with; it starts
// empty. Q_OBJECT in a .cpp file is the reason for including the .moc file at the end.
class PatientDir : public QObject {
    Q_OBJECT
public:
    PatientDir() : dir(this, &PatientDir::dirChanged, QString()) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

// Draws a fresh id, which the tests use as the key for stamps and held image requests, as the item
// to wait for and as the name of the written file.
exam::Capture captureWith(const boost::optional<QString>& rawData) {
    exam::Capture c;
    c.id = QUuid::createUuid();
    c.rawData = rawData;
    return c;
}

exam::Session obgynSession(std::vector<exam::Capture> captures) {
    exam::Session s;
    s.id = QUuid::createUuid();
    s.application = "obgyn";
    // folderOf() spells this start as "20240305 140709.123" and the application as "OB_GYN", so a
    // change here must be made there too. Two sessions of one exam differ in their folder by id
    // alone.
    s.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    s.captures = std::move(captures);
    return s;
}

/// Export to media as the application wires it: delegator, queue, one accumulator, the
/// transfer list and the completed controller that stores the export status.
class ExportOutcome : public ::testing::Test {
protected:
    ExportOutcome()
        : delegator(setting.clean, queue, &store, builder(), process::OverlayChoices(),
                    process::HeaderDemographics()),
          exportQueue(nullptr, render.function()) {
        using upload::Accumulator;
        QObject::connect(&delegator, &ExportDelegator::queueExport, &exportQueue,
                         &ExportQueue::queueExport);
        QObject::connect(&delegator, &ExportDelegator::queueRaw, &exportQueue,
                         &ExportQueue::queueRaw);
        QObject::connect(&delegator, &ExportDelegator::addUploadItem, &list,
                         &upload::UploadModel::addExportItem);
        QObject::connect(&delegator, &ExportDelegator::progress, &accumulator,
                         &Accumulator::itemProgress);
        QObject::connect(&delegator, &ExportDelegator::succeeded, &accumulator,
                         &Accumulator::itemSucceeded);
        QObject::connect(&delegator, &ExportDelegator::failed, &accumulator,
                         &Accumulator::itemFailed);
        QObject::connect(&accumulator, &Accumulator::uploadProgress, &list,
                         &upload::UploadModel::progress);
        QObject::connect(&accumulator, &Accumulator::uploadSucceeded, &list,
                         &upload::UploadModel::succeeded);
        QObject::connect(&accumulator, &Accumulator::uploadFailed, &list,
                         &upload::UploadModel::failed);
        // In this wiring the controller hears of an export through completedSucceeded alone, so a
        // status in the store can have come only by way of that signal.
        QObject::connect(&accumulator, &Accumulator::completedSucceeded, &controller,
                         &upload::CompletedController::exportSucceeded);

        // Connected after the accumulator's slots on the same signals. Qt serves connections in
        // the order they were made, so an item in `ended` has already been passed on to the
        // accumulator, and waitForItem() relies on this.
        QObject::connect(&delegator, &ExportDelegator::succeeded,
                         [this](QUuid, QUuid, QUuid item) { ended.insert(item); });
        QObject::connect(&delegator, &ExportDelegator::failed,
                         [this](QUuid, QUuid, QUuid item) { ended.insert(item); });
        QObject::connect(&accumulator, &Accumulator::uploadSucceeded, [this](QUuid id) {
            if (id != probeUpload) {
                ++succeeded;
                // Looks at the disk at the moment of the success signal, not after the wait in the
                // test, so a file written slightly too late is still listed as missing.
                writtenAtSuccess = missingFiles();
            }
        });
        QObject::connect(&accumulator, &Accumulator::uploadFailed, [this](QUuid id) {
            if (id != probeUpload) {
                ++failed;
            }
        });
        QObject::connect(&accumulator, &Accumulator::uploadProgress, [this](QUuid id, int) {
            if (id == probeUpload) {
                ++probesBack;
            }
        });
        QObject::connect(&list, &upload::UploadModel::notify,
                         [this](NotificationType, const QString& text) { notes << text; });
    }

    ExportDelegator::BuildImages builder() {
        return [this](const exam::Series&, const patient::LoadedImagesPtr&,
                      const process::HeaderDemographics&, const QUuid& id) {
            // The series and the loaded images are ignored; the stamps alone decide. A capture
            // without an entry gets one image at 0 ns and becomes a still, one with several stamps
            // becomes a cine.
            const auto found = stamps.find(id);
            return *stubImages(id, found == stamps.end() ? std::vector<std::uint64_t>{0}
                                                         : found->second);
        };
    }

    /// Raw data files of the store, by their stored names.
    void addRaw(const QString& storedName, const QByteArray& bytes) {
        // Only the last part of the stored name is kept, so "cine-1/raw-1.bin" lies in `sources`
        // as raw-1.bin. Two stored names with the same last part would overwrite each other.
        const QString path = sources.filePath(QFileInfo(storedName).fileName());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        store.setPath(storedName, path);
    }

    /// The folder of a series of the exam, below the export folder.
    QString folderOf(const exam::Session& s) const {
        // The patient part is fixed, so a test must give the patient the texts that lead to it.
        return QDir(ExportQueue::exportFolder())
            .absoluteFilePath("Patient (Doe_ John)/Study (20240305 140709.123)/Series " +
                              sanitizePathPart(s.id.toString()) + " (OB_GYN)");
    }

    QStringList missingFiles() const {
        QStringList missing;
        for (const QString& path : expected) {
            if (!QFileInfo(path).isFile()) {
                missing << path;
            }
        }
        return missing;
    }

    /// Waits until the delegator ended the item and the accumulator took in what came before.
    void waitForItem(const QUuid& item) {
        // The item of a still or cine carries its capture's id. A failed ASSERT in a helper
        // returns from the helper only, and the test goes on with its own checks.
        ASSERT_TRUE(test::processUntil([&] { return ended.count(item) != 0; }, 30000));
        settle();
    }

    /// The accumulator reports in order: once a report made now is back, all before it are.
    void settle() {
        // The count is taken before the probe goes out. One step of two leaves the probe
        // unfinished, so a progress report comes back for it without its upload ending.
        const int before = probesBack;
        accumulator.itemProgress(probeUpload, QUuid(), QUuid::createUuid(), 1, 2);
        ASSERT_TRUE(test::processUntil([&] { return probesBack > before; }));
    }

    // Declared first, thus built before and destroyed after the members that may look up the
    // export folder.
    TemporaryHome home;
    QTemporaryDir sources;
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    HeldStore store;
    CleanSetting setting{false};
    // The queue keeps a function that points to this object, so it must stand before `exportQueue`
    // and outlive it.
    StubRender render;
    std::map<QUuid, std::vector<std::uint64_t>> stamps;
    ExportDelegator delegator;
    ExportQueue exportQueue;
    PatientDir patientDir;
    upload::UploadModel list{patientDir.dir};
    upload::Accumulator accumulator{queue};
    upload::CompletedController controller{patientDir.dir, queue, &store};

    const QUuid probeUpload = QUuid::createUuid();
    int probesBack = 0;
    std::set<QUuid> ended;
    int succeeded = 0;
    int failed = 0;
    QStringList expected;
    // Starts non-empty, so that the check for an empty list fails if no success came at all.
    QStringList writtenAtSuccess{"no success yet"};
    QStringList notes;
};

TEST_F(ExportOutcome, SucceedsOnlyOnceTheCineAndEveryRawFileAreWritten) {
    const exam::Capture still = captureWith(QString("cine-1/raw-1.bin"));
    const exam::Capture cine = captureWith(QString("cine-2/raw-2.bin"));
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    exam->sessions = {obgynSession({still, cine})};
    // Three seconds at 30 frames per second.
    std::vector<std::uint64_t> cineStamps;
    // The last stamp is 89 * 33333333 = 2966666637 ns, just under three seconds.
    for (std::uint64_t i = 0; i < 90; ++i) {
        cineStamps.push_back(i * 33333333);
    }
    stamps[cine.id] = cineStamps;
    addRaw("cine-1/raw-1.bin", "first raw file");
    addRaw("cine-2/raw-2.bin", "second raw file");
    const QString folder = folderOf(exam->sessions[0]);
    // PNG is asked for, yet the cine is expected as .avi: a capture with several images does not
    // follow the still format. Raw files lose the folder part of their stored name.
    expected = QStringList{folder + "/" + still.id.toString() + ".png",
                           folder + "/" + cine.id.toString() + ".avi", folder + "/raw-1.bin",
                           folder + "/raw-2.bin"};

    // Image requests are held by capture id, raw files by stored name. The still is left free, so
    // it can end while the others wait.
    store.hold(cine.id.toString());
    store.hold("cine-1/raw-1.bin");
    store.hold("cine-2/raw-2.bin");
    delegator.mediaExport({exam}, ExportFormat::png);

    // The still is written while the cine and the raw files wait: the export is not done.
    waitForItem(still.id);
    EXPECT_TRUE(QFileInfo(expected[0]).isFile());
    EXPECT_EQ(succeeded, 0);
    store.release(cine.id.toString());
    waitForItem(cine.id);
    EXPECT_TRUE(QFileInfo(expected[1]).isFile());
    EXPECT_EQ(succeeded, 0);
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    store.drain();
    EXPECT_TRUE(store.exportStatuses().empty());

    store.release("cine-1/raw-1.bin");
    store.release("cine-2/raw-2.bin");
    // Waiting for either outcome lets a failed export end the wait at once instead of running into
    // the time limit.
    ASSERT_TRUE(test::processUntil([&] { return succeeded + failed > 0; }, 30000));
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(writtenAtSuccess.isEmpty()) << writtenAtSuccess.join('\n').toStdString();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("Successfully exported")) << notes[0].toStdString();
    store.drain();
    const auto statuses = store.exportStatuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].examID, exam->id);
    EXPECT_EQ(statuses[0].status, 3);
}

// The raw file also goes into the folder of a series without captures, where a file stands
// in the way: even root cannot make a folder below a plain file.
TEST_F(ExportOutcome, AFailedRawCopyFailsTheExportAndStoresNoStatus) {
    const exam::Capture still = captureWith(QString("cine-1/raw-1.bin"));
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    exam->sessions = {obgynSession({still}), obgynSession({})};
    addRaw("cine-1/raw-1.bin", "raw file");
    const QString blocked = folderOf(exam->sessions[1]);
    // The parent is made by hand, since opening a file for writing creates no folders. The empty
    // file then takes the very path that the series' folder needs.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).absolutePath()));
    {
        QFile in(blocked);
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    }

    // Holding the raw file lets the still succeed first, so the later failure has to prevail over
    // a success already taken in.
    store.hold("cine-1/raw-1.bin");
    delegator.mediaExport({exam}, ExportFormat::png);
    waitForItem(still.id);
    EXPECT_EQ(succeeded, 0);
    store.release("cine-1/raw-1.bin");
    // The still and one raw copy into each series' folder.
    ASSERT_TRUE(test::processUntil([&] { return ended.size() == 3; }, 30000));
    // `ended` fills from the delegator's signals, while the accumulator's report on the last item
    // may still be on its way.
    settle();
    EXPECT_EQ(succeeded, 0);
    EXPECT_GE(failed, 1);
    EXPECT_TRUE(QFileInfo(folderOf(exam->sessions[0]) + "/raw-1.bin").isFile());
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_TRUE(notes.back().startsWith("Unable to export")) << notes.back().toStdString();
    store.drain();
    EXPECT_TRUE(store.exportStatuses().empty());
}

/// A re-export that fails while writing (the file system refuses more bytes) leaves the
/// earlier file of the same name as it was, and no temporary file beside it.
TEST(ExportRewrite, AFailedReExportLeavesTheEarlierFileWhole) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> stamps;
        const char* suffix;
    };
    const std::vector<Case> cases = {
        {"still", {0}, ".png"},
        {"cine", {0, 33333333, 66666666}, ".avi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        StubRender render;
        ExportQueue queue(nullptr, render.function());
        Recorder recorder;
        // Both exports of a case share this id and so the file name, which makes the second one a
        // rewrite.
        const QUuid id = QUuid::createUuid();
        const auto exportOnce = [&] {
            queue.queueExport(stubImages(id, c.stamps), process::OverlayChoices(),
                              process::HeaderDemographics(), "again", QSize(800, 800), 100, false,
                              ExportFormat::png, recorder.callback(), recorder.progress());
        };
        exportOnce();
        ASSERT_FALSE(recorder.waitFor(1).at(0));
        const QDir folder(QDir(ExportQueue::exportFolder()).absoluteFilePath("again"));
        const QString path = folder.absoluteFilePath(id.toString() + c.suffix);
        const QByteArray before = test::fileBytes(path);
        // The file must be larger than the limit below, or the second export would fit under it
        // and not fail.
        ASSERT_GT(before.size(), 256);
        {
            // The wait for the result stands inside this block, because the write must have ended
            // before the limit is lifted.
            const FileSizeLimit limit(256);
            exportOnce();
            const auto results = recorder.waitFor(2);
            ASSERT_TRUE(results.at(1));
        }
        EXPECT_EQ(test::fileBytes(path), before);
        // Hidden files are listed as well, so a leftover whose name begins with a dot would also
        // show up.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden),
                  QStringList{id.toString() + c.suffix});
    }
}

} // namespace
} // namespace qov::file

#include "ExportOutcomeTest.moc"
