/*
 * Checks the model that lists the stores taking up space, with a size text and a clear action for
 * each, and two small neighbours: the text form of byte counts and the holder of the patient
 * directory. Sizes are counted by the exam storage, the log worker and the demo store, and come
 * back through a function queue, so a test has to process events until a text changes. The rows
 * depend on which stores the model is given.
 */
#include "gui/exammodels/Storage.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/demo/Storage.h"
#include "gui/exammodels/StorageDir.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/logger/Worker.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

class StorageTest : public ::testing::Test {
protected:
    // Role 258 is the size text, which reads "Calculating..." until the first count arrives.
    QString text(const Storage& model, int row) const {
        return model.data(model.index(row, 0), 258).toString();
    }

    QTemporaryDir logs;
    QTemporaryDir demos;
    QObject owner;
    // Declared after logs, so the worker is destroyed before the folder it was given is removed.
    log::Worker worker{{}, QDir(logs.path())};
    test::FakeStorage exams;
};

TEST_F(StorageTest, OnlyLogFilesWithoutTheTwoStores) {
    // The null pointers stand for the exam and demo stores. Each missing store takes its row away,
    // and the log files remain as row 0.
    Storage model(FunctionQueue::create(&owner), nullptr, worker, nullptr);
    QAbstractItemModelTester tester(&model);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.data(model.index(0, 0), 257).toString(), "Log Files");
    EXPECT_TRUE(model.data(model.index(0, 0), 260).toBool());
    EXPECT_EQ(text(model, 0), "Calculating...");
}

TEST_F(StorageTest, SizesArriveAsTextsAndAFailedCountKeepsTheOldText) {
    auto demo = std::make_shared<const demo::Storage>(demos.path());
    Storage model(FunctionQueue::create(&owner), &exams, worker, demo);
    QAbstractItemModelTester tester(&model);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0), 257).toString(), "Exam Data");
    EXPECT_FALSE(model.data(model.index(0, 0), 260).toBool());
    EXPECT_EQ(model.data(model.index(2, 0), 257).toString(), "Virtual Scanners");

    test::LogRecords errors(log::Level::error);
    exams.failNext("spaceUsed", "busy");
    model.refreshSpace();
    // Waits on the demo row, because the exam row is the one whose count fails and would never
    // change.
    ASSERT_TRUE(test::processUntil([&] { return text(model, 2) != "Calculating..."; }));
    exams.drain();
    test::drainEvents();
    EXPECT_EQ(text(model, 0), "Calculating...");
    EXPECT_EQ(errors.texts(),
              std::vector<std::string>{"Failed to compute the space used by exams: busy"});
    EXPECT_FALSE(model.spaceAvailable().isEmpty());

    exams.setSpace(1536);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshSpace();
    ASSERT_TRUE(test::processUntil([&] { return text(model, 0) != "Calculating..."; }));
    EXPECT_EQ(text(model, 0), Storage::bytesText(1536));
    ASSERT_GE(changed.count(), 1);
    // The spy was made after the first refresh, and a new size touches the text role alone.
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{258});
    // The workers answer in order, so once a later question of ours is answered, the
    // model's answers have been posted.
    const auto settle = [&] {
        // Atomic because the workers may call back on their own threads. The callbacks refer to
        // this local, so the lambda must not return before both have run.
        std::atomic<int> behind{0};
        worker.logsSize([&](qint64) { ++behind; });
        demo->spaceUsed([&](qint64) { ++behind; });
        exams.drain();
        EXPECT_TRUE(test::processUntil([&] { return behind == 2; }));
        test::drainEvents();
    };
    settle();
    // Asking again with nothing changed signals nothing.
    const int before = changed.count();
    model.refreshSpace();
    settle();
    EXPECT_EQ(changed.count(), before);

    model.deleteFiles(model.data(model.index(0, 0), 259).toUuid()); // cannot clear
    model.deleteFiles(QUuid::createUuid());
}

TEST_F(StorageTest, FreeSpaceOfAFolderNotMadeYetIsItsParentsVolume) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // An unset variable and an empty one both read as an empty array, so whether it was set has to
    // be kept separately.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("not/made/yet")));
    Storage model(FunctionQueue::create(&owner), nullptr, worker, nullptr);
    model.refreshSpace();
    const QString text = model.spaceAvailable();
    // The environment is restored before the first assertion, since a failing ASSERT returns at
    // once and would leave the changed value to later tests.
    if (wasSet) {
        qputenv("XDG_DATA_HOME", saved);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    ASSERT_FALSE(QDir(home.filePath("not")).exists());
    EXPECT_FALSE(text.isEmpty());
    // A leading minus would mean that a negative size, such as -1 for an unknown volume, had been
    // formatted as free space.
    EXPECT_FALSE(text.startsWith('-')) << text.toStdString();
}

TEST_F(StorageTest, ClearingDemosSignalsOncePerClear) {
    QFile file(demos.filePath("cine.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();
    auto demo = std::make_shared<const demo::Storage>(demos.path());
    Storage model(FunctionQueue::create(&owner), nullptr, worker, demo);
    QSignalSpy removed(&model, &Storage::demoCinesRemoved);
    // Without the exam store the demos are row 1, after the log files. Role 259 is the id that
    // deleteFiles() expects.
    const QUuid id = model.data(model.index(1, 0), 259).toUuid();
    model.deleteFiles(id);
    ASSERT_TRUE(test::processUntil([&] { return removed.count() == 1; }));
    ASSERT_TRUE(test::processUntil([&] { return text(model, 1) == Storage::bytesText(0); }));
    // The store is empty by now, yet a second clear still has to signal.
    model.deleteFiles(id);
    ASSERT_TRUE(test::processUntil([&] { return removed.count() == 2; }));
    EXPECT_FALSE(QFile::exists(demos.filePath("cine.bin")));
}

// The unit is the one whose number lies nearest to ten by ratio. 512 bytes is about 51 times ten
// while 0.512 kB is about 20 times below it, so kB wins; 250 MB is 25 times ten and 0.25 GB is 40
// times below, so MB stays.
TEST(ByteTexts, NearestToTenWithThreeDigits) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},
                 {20, "20 bytes"},
                 {512, "0.512 kB"},
                 {1536, "1.54 kB"},
                 {250000000, "250 MB"}};
    for (const auto& c : cases) {
        // The expected texts are written with a decimal point, so a system locale with another
        // separator checks nothing here.
        if (QLocale::system().decimalPoint() == '.') {
            EXPECT_EQ(Storage::bytesText(c.bytes), c.text) << c.bytes;
        }
    }
}

TEST(StorageDir, HandsEveryDirectoryOnAndSignalsOnlyChanges) {
    std::vector<QString> handed;
    patient::StorageDir dir("/a", [&](const QString& d) { handed.push_back(d); });
    QSignalSpy changed(&dir, &patient::StorageDir::patientDirChanged);
    // The same directory again is handed on but not signalled. The constructor hands nothing on,
    // which is why "/a" is in the list once.
    dir.onPatientDirChanged("/a");
    dir.onPatientDirChanged("/b");
    EXPECT_EQ(handed, (std::vector<QString>{"/a", "/b"}));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(dir.patientDir().get(), "/b");
}

} // namespace
} // namespace qov::model
