/*
 * Builds small file trees of known size in a temporary directory and compares their sum with
 * directorySize.
 */
#include "core/util/DirectorySize.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qov {
namespace {

// The parent folders come first because QFile::open does not create them. The file is closed on
// return, so its full size is on disk before it is measured.
void writeFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(static_cast<int>(bytes), 'x'));
}

TEST(DirectorySize, CountsFilesAtEveryDepthAndNothingElse) {
    QTemporaryDir temp;
    const QDir root(temp.path());
    writeFile(root.filePath("a.log"), 10);
    writeFile(root.filePath("2024-03/10/Session 001/events.log"), 300);
    writeFile(root.filePath("2024-03/10/Session 001/x_monitor.log"), 5);
    writeFile(root.filePath(".hidden/.dot"), 7);
    root.mkpath("empty/deeper");
    // 10 + 300 + 5 + 7: the hidden file in the hidden folder counts, the empty folders do not.
    EXPECT_EQ(directorySize(root), 322);
    // A relative QDir counts what lies below its absolute path.
    EXPECT_EQ(directorySize(QDir(QDir::current().relativeFilePath(root.filePath("2024-03")))), 305);
}

TEST(DirectorySize, MissingOrEmptyDirectoryIsZero) {
    QTemporaryDir temp;
    EXPECT_EQ(directorySize(QDir(temp.path())), 0);
    EXPECT_EQ(directorySize(QDir(temp.filePath("missing"))), 0);
}

} // namespace
} // namespace qov
