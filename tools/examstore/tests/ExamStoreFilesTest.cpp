// The folder store's files: frames that would not read back are refused, a damaged record is
// listed with its error, on a full disk writes fail and what was stored stays, what it keeps is
// its owner's alone whatever the umask, and raw data file names never leave its folder.

#include "tools/examstore/tests/ExamStoreFixture.h"

#include "core/testsupport/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace qov::examstore::test {
namespace {

/// Every file below `folder` but the disk's filler, with its bytes.
std::map<QString, QByteArray> filesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (it.fileName() != ".filler" && file.open(QIODevice::ReadOnly)) {
            files[path] = file.readAll();
        }
    }
    return files;
}

TEST_F(ExamStoreTest, FramesWhoseDescriptionWouldNotReadBackAreRefused) {
    const exam::Exam exam = newExam(when);
    const exam::CineRef cine = newCine();
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->images(exam.id, cine, frames({1000})));
    ImageInfo wrong = description();
    wrong.samplingRate = 500.0;
    auto bad = std::make_shared<std::vector<Image>>(
        std::vector<Image>{frame(infoMap(wrong), 2, 2000, samples(2000))});
    const MaybeError error = ask->images(exam.id, cine, bad);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("The frames' description would not read back: "))
        << error->toStdString();
    // The cine's earlier frames still load.
    auto [loadError, bundles] = ask->load(exam.id, {cine.id}, false);
    ASSERT_FALSE(loadError) << loadError->toStdString();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(timesOf(*bundles[0]), std::vector<std::uint64_t>{1000});

    // Refused for an exam not stored yet, they leave no damaged folder behind.
    EXPECT_TRUE(ask->images(QUuid::createUuid(), newCine(), bad));
    reopen();
    const auto entries = ask->exams({0});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].error);
}

TEST_F(ExamStoreTest, ADamagedRecordIsListedWithItsErrorAndCanBeDeleted) {
    const exam::Exam good = newExam(when, "good");
    const exam::Exam bad = newExam(when, "bad");
    ASSERT_FALSE(ask->update(shared(good)));
    ASSERT_FALSE(ask->update(shared(bad)));
    store.reset();
    const QString record =
        folder.filePath("exams/" + bad.id.toString(QUuid::WithoutBraces) + "/record.dat");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Garbage, and a record cut short.
    for (const QByteArray& damaged : {QByteArray("not a record"), whole.left(40)}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        reopen();
        const auto entries = ask->exams({0});
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(*entries[0].exam, good);
        EXPECT_FALSE(entries[1].exam);
        ASSERT_TRUE(entries[1].error);
        EXPECT_EQ(*entries[1].error,
                  "Could not read exam " + bad.id.toString() + ": Damaged exam record");
        store.reset();
    }
    reopen();
    ASSERT_FALSE(ask->remove(bad.id));
    EXPECT_EQ(ask->exams({0}).size(), 1u);
    reopen();
    EXPECT_EQ(ask->exams({0}).size(), 1u);
}

// On a full disk each write of the store fails and says so, and what was stored stays byte
// for byte: the record, the cine's frames and raw data. The store keeps what the disk keeps:
// once there is room, the next save writes the record without the changes it refused.

TEST_F(ExamStoreTest, OnAFullDiskWritesFailAndWhatWasStoredStays) {
    store.reset();
    qov::test::SmallDisk disk(folder.path());
    QOV_REQUIRE_SMALL_DISK(disk);
    reopen();
    StockCaptures stock;
    exam::Exam exam = stock.stockRecord();
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->images(exam.id, stock.frozen, frames({1000, 2000, 3000}), {"heart"}));
    ASSERT_FALSE(ask->raw(exam.id, stock.frozen, "17rawdata.tar", QByteArray("raw bytes")));
    const std::map<QString, QByteArray> stored = filesBelow(folder.path());
    const exam::Exam before = exam;
    ASSERT_TRUE(disk.fill());

    exam.patient.texts["last name"] = "Roe";
    EXPECT_TRUE(ask->update(shared(exam)));
    EXPECT_TRUE(ask->status(exam.id, 1, when));
    EXPECT_TRUE(ask->images(exam.id, stock.frozen, frames({1000, 2000, 3000}), {"heart"}));
    EXPECT_TRUE(ask->images(exam.id, stock.other, frames({5000, 6000}), {"heart"}));
    EXPECT_TRUE(ask->raw(exam.id, stock.frozen, "17rawdata.tar", QByteArray("other bytes")));
    EXPECT_EQ(filesBelow(folder.path()), stored);

    disk.release();
    ASSERT_FALSE(ask->status(exam.id, 1, when));
    reopen();
    const auto entries = ask->exams({1});
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].exam);
    EXPECT_EQ(*entries[0].exam, before);
    auto [error, bundles] = ask->load(exam.id, {stock.frozen.id}, false);
    ASSERT_FALSE(error) << error->toStdString();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(timesOf(*bundles[0]), (std::vector<std::uint64_t>{1000, 2000, 3000}));
    store.reset();
}

/// The permission bits of the file or folder at `path`.
unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        ADD_FAILURE() << "no " << path.toStdString();
    }
    return info.st_mode & 07777u;
}

/// The process's file mode mask for the scope.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

/// Every folder and file below `root`, with its permission bits, `root` included.
std::map<QString, unsigned> modesBelow(const QString& root) {
    std::map<QString, unsigned> modes{{root, modeOf(root)}};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        modes[path] = modeOf(path);
    }
    return modes;
}

// Under the usual umask, which leaves new files readable by every account of the machine,
// the store's folders and files are its owner's alone: records, cine folders with their
// frames, colour maps, pictograms and descriptions, raw data; also once rewritten.
TEST_F(ExamStoreTest, WhatTheStoreKeepsIsItsOwnersAloneWhateverTheUmask) {
    const Umask usual(022);
    const QString root = folder.filePath("users/u1/patients");
    store = std::make_unique<ExamStore>(root);
    ask = std::make_unique<Ask>(*store, answers);
    StockCaptures stock;
    const exam::Exam exam = stock.stockRecord();
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->images(exam.id, stock.frozen, frames({1000, 2000, 3000}), {"heart"}));
    ImageInfo mapped = description();
    mapped.map = MapSettings{"b/1.png", false, 1.0, 5};
    ASSERT_FALSE(ask->images(exam.id, stock.other,
                             std::make_shared<std::vector<Image>>(std::vector<Image>{
                                 frame(infoMap(mapped), 1, 5000, samples(5000))})));
    ASSERT_FALSE(ask->raw(exam.id, stock.frozen, "17rawdata.tar", QByteArray("raw bytes")));
    // Raw data of an exam the store holds nothing else of yet, and a rewritten record.
    ASSERT_FALSE(ask->raw(QUuid::createUuid(), newCine(), "17rawdata.tar", QByteArray("x")));
    ASSERT_FALSE(ask->status(exam.id, 1, when));

    const std::map<QString, unsigned> modes = modesBelow(root);
    int folders = 0;
    int files = 0;
    for (const auto& [path, mode] : modes) {
        const bool isFolder = QFileInfo(path).isDir();
        (isFolder ? folders : files) += 1;
        EXPECT_EQ(mode, isFolder ? 0700u : 0600u) << path.toStdString() << " " << std::oct << mode;
    }
    // The root and exams; the first exam's, its cines, two cine folders, its raw data and
    // one raw folder; the second exam's, its raw data and one raw folder.
    EXPECT_EQ(folders, 11);
    // Two records with their marks, three frames, a pictogram and a description; a frame, a
    // colour map and a description; two raw data files.
    EXPECT_EQ(files, 14);
    // The folders above the store are not the store's: they keep the usual modes.
    EXPECT_EQ(modeOf(folder.filePath("users/u1")), 0755u);
}

// A store written before its folders were owner-only: opening it closes its folder to other
// accounts, so that what it holds is covered too, and a record it rewrites is owner-only.
TEST_F(ExamStoreTest, OpeningAnOlderStoreMakesItsFolderOwnerOnly) {
    const Umask usual(022);
    const exam::Exam exam = newExam(when);
    ASSERT_FALSE(ask->update(shared(exam)));
    store.reset();
    const QString record =
        folder.filePath("exams/" + exam.id.toString(QUuid::WithoutBraces) + "/record.dat");
    ASSERT_TRUE(QFile::setPermissions(
        folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(modeOf(folder.path()), 0755u);
    reopen();
    ASSERT_EQ(ask->exams({0}).size(), 1u);
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    ASSERT_FALSE(ask->status(exam.id, 1, when));
    EXPECT_EQ(modeOf(record), 0600u);
}

TEST_F(ExamStoreTest, RawDataPathsStayInsideTheStore) {
    const exam::Exam exam = newExam(when);
    const exam::CineRef cine = newCine();
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->raw(exam.id, cine, "17rawdata.tar", QByteArray("x")));
    const QString id = cine.id.toString();
    for (const QString& name :
         {id + "/../../" + exam.id.toString(QUuid::WithoutBraces) + "/record.dat",
          id + "/missing.tar", QString("17rawdata.tar"), QString("{not-an-id}/17rawdata.tar"),
          QUuid::createUuid().toString() + "/17rawdata.tar", id + "/", id + "/a/b"}) {
        auto [error, path] = answers.ask<QString>([&](auto done) { store->filePath(name, done); });
        EXPECT_TRUE(error) << name.toStdString();
        EXPECT_TRUE(path.isEmpty());
    }
    auto [error, path] =
        answers.ask<QString>([&](auto done) { store->filePath(id + "/17rawdata.tar", done); });
    EXPECT_FALSE(error);
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
} // namespace qov::examstore::test
