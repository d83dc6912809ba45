/*
 * Checks that Storage sizes and empties a real temporary folder without touching what a link in it
 * points to, that sameDemos() handles null, copied and differing lists, and that streamIdOf()
 * gives 0 until a stream id is set. The storage test receives its answers from the worker thread
 * through atomics and waits for each before the next step.
 */
#include "gui/demo/CaptureMetadata.h"
#include "gui/demo/DemoInfo.h"
#include "gui/demo/Storage.h"

#include "core/testsupport/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace qov::demo {
namespace {

void writeFile(const QString& path, int bytes) {
    QFile file(path);
    // A failed open returns only from this helper; the calling test is marked as failed but goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

TEST(DemoStorage, SizesAndClearsItsFolderWithoutFollowingLinks) {
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    QDir(root.path()).mkpath("cines/a");
    writeFile(root.filePath("cines/a/frame.bin"), 100);
    writeFile(root.filePath(".hidden"), 20);
    writeFile(outside.filePath("kept.bin"), 7);
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath("link")));

    const Storage storage(root.path());
    // No size is negative, so -1 means that no answer has come yet, and even a size of 0 ends the
    // wait.
    std::atomic<qint64> bytes{-1};
    storage.spaceUsed([&](qint64 b) { bytes = b; });
    ASSERT_TRUE(test::waitUntil([&] { return bytes >= 0; }));
    // 100 bytes in cines/a/frame.bin plus 20 in .hidden.
    EXPECT_EQ(bytes.load(), 120) << "the linked folder's 7 bytes are not counted";

    std::atomic<bool> cleared{false};
    storage.clear([&] { cleared = true; });
    ASSERT_TRUE(test::waitUntil([&] { return cleared.load(); }));
    EXPECT_TRUE(
        QDir(root.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .isEmpty());
    EXPECT_TRUE(QFile::exists(outside.filePath("kept.bin")));
    // Without this reset the wait below would end at once on the old 120.
    bytes = -1;
    storage.spaceUsed([&](qint64 b) { bytes = b; });
    ASSERT_TRUE(test::waitUntil([&] { return bytes >= 0; }));
    EXPECT_EQ(bytes.load(), 0);
}

TEST(DemoInfo, ListsAreEqualByPointerOrContents) {
    const DemosPtr a = std::make_shared<std::vector<DemoInfo>>(
        std::vector<DemoInfo>{{"L7", "sample"}, {"C3", "sample_demo"}});
    // A copy in its own allocation: the pointers differ, so equality has to come from the
    // contents.
    const DemosPtr same = std::make_shared<std::vector<DemoInfo>>(*a);
    const DemosPtr other =
        std::make_shared<std::vector<DemoInfo>>(std::vector<DemoInfo>{{"L7", "sample"}});
    EXPECT_TRUE(sameDemos(a, same));
    EXPECT_TRUE(sameDemos(nullptr, nullptr));
    EXPECT_FALSE(sameDemos(a, other));
    EXPECT_FALSE(sameDemos(a, nullptr));

    FileMetadata file;
    EXPECT_EQ(streamIdOf(file), 0u);
    file.streamId = 4;
    EXPECT_EQ(streamIdOf(file), 4u);
}

} // namespace
} // namespace qov::demo
