// Saves that take the target's name only whole: on a full disk the write fails and the
// old file stays as it was, whatever the size that Qt's buffer hides.

#include "core/qt/WholeFile.h"

#include "core/testsupport/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qov {
namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

TEST(WholeFile, OnAFullDiskTheWriteFailsAndTheOldFileStaysWhole) {
    const QTemporaryDir folder;
    test::SmallDisk disk(folder.path());
    QOV_REQUIRE_SMALL_DISK(disk);
    const QString path = QDir(disk.folder()).filePath("record");
    const QByteArray old(100, 'o');
    ASSERT_FALSE(saveWhole(path, old.constData(), old.size()));
    ASSERT_TRUE(disk.fill());

    struct Case {
        const char* name;
        int size;
        bool inPieces; ///< written through a QSaveFile of the caller's, then committed
    };
    const Case cases[] = {
        {"small enough to stay in Qt's buffer", 3000, false},
        {"past Qt's buffer", 100000, false},
        {"in pieces, small", 3000, true},
        {"in pieces, past Qt's buffer", 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes(c.size, 'n');
        WriteError error;
        if (c.inPieces) {
            QSaveFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            for (int at = 0; at < bytes.size(); at += 1000) {
                file.write(bytes.mid(at, 1000));
            }
            error = commitWhole(file);
        } else {
            error = saveWhole(path, bytes.constData(), bytes.size());
        }
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(contentOf(path), old);
        EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files), QStringList{"record"});
    }

    // Once there is room again, the next save writes the whole file.
    disk.release();
    const QByteArray next(3000, 'n');
    EXPECT_FALSE(saveWhole(path, next.constData(), next.size()));
    EXPECT_EQ(contentOf(path), next);
}

} // namespace
} // namespace qov
