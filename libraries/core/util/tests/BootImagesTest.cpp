/*
 * Exercises the boot package and MD5 lookups against real archives and files. SetUp points both
 * folder settings at one temporary directory and drops the kept versions; a test then writes its
 * packages and asks for paths, versions or bytes. Folder settings and kept versions outlive a
 * test, so TearDown has to reset them.
 */
#include "core/util/BootImages.h"
#include "core/log/Level.h"
#include "core/testsupport/LogRecords.h"
#include "core/util/BootMd5.h"
#include "core/zip/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::version {
namespace {

// A failed ASSERT returns from this helper only: the test is marked as failed, but its caller goes
// on. The file is closed on return, so the bytes can be read back at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Boot packages and MD5 files in a temporary folder; the folders and the kept versions are
// restored afterwards.
class BootImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setBootPackageFolder(dir_.path());
        setBootMd5Folder(dir_.path());
        // Versions kept by an earlier test in the same process would otherwise be returned instead
        // of those in this folder.
        clearEmbeddedVersionsForTest();
    }
    void TearDown() override {
        setBootPackageFolder(QStringLiteral("assets:/boot"));
        setBootMd5Folder(QStringLiteral(":/firmware"));
        clearEmbeddedVersionsForTest();
    }

    void writePackage(const char* zipName, const QByteArray& version, bool withVersion = true) {
        QDir content(dir_.filePath(QStringLiteral("content")));
        // Each package starts from an empty content folder, so files of the previous one do not
        // linger.
        content.removeRecursively();
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("content")));
        std::vector<std::string> names{"image.bin"};
        writeFile(content.filePath(QStringLiteral("image.bin")), "boot image bytes");
        // VERSION joins the names to compress only when asked for, which is how a package without
        // the entry is made.
        if (withVersion) {
            writeFile(content.filePath(QStringLiteral("VERSION")), version);
            names.push_back("VERSION");
        }
        zip::compress(names, content.path().toStdString(),
                      dir_.filePath(QLatin1String(zipName)).toStdString(), {});
    }

    // gtest builds a new fixture object for each test, so each has its own directory, removed with
    // its content at the end.
    QTemporaryDir dir_;
};

TEST_F(BootImages, PathsFollowTheFolderSettings) {
    EXPECT_EQ(bootPackagePath(ArchType::bit32), dir_.path() + "/boot32.zip");
    EXPECT_EQ(bootMd5Path(ArchType::bit64), dir_.path() + "/boot64.md5");
    // 2 is neither bit32 nor bit64 and gives an empty path, not an exception.
    EXPECT_TRUE(bootPackagePath(static_cast<ArchType>(2)).isEmpty());
    // Called by hand to check the folders it restores. The framework calls it once more after the
    // test, which sets the same values again.
    TearDown();
    EXPECT_EQ(bootPackagePath(ArchType::bit64), QStringLiteral("assets:/boot/boot64.zip"));
    EXPECT_EQ(bootMd5Path(ArchType::bit32), QStringLiteral(":/firmware/boot32.md5"));
}

TEST_F(BootImages, PackageVersionEntry) {
    writePackage("boot32.zip", "1.4.2+abc\n");
    // The line break at the end comes back too: the entry is not trimmed.
    EXPECT_EQ(readPackageVersion(ArchType::bit32), QStringLiteral("1.4.2+abc\n"));
    // Missing package: "?"; a package without the entry: empty, not "?".
    EXPECT_EQ(readPackageVersion(ArchType::bit64), QStringLiteral("?"));
    writePackage("boot64.zip", {}, false);
    const QString none = readPackageVersion(ArchType::bit64);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_NE(none, QStringLiteral("?"));
}

TEST_F(BootImages, AVersionEntryIsReadNoFurtherThanFourKiB) {
    test::LogRecords warnings(log::Level::warn);
    // Exactly the limit: read whole, nothing logged.
    writePackage("boot32.zip", QByteArray(4096, '7'));
    EXPECT_EQ(readPackageVersion(ArchType::bit32), QString(4096, QChar('7')));
    EXPECT_TRUE(warnings.texts().empty());

    // Eight megabytes that compress to a few kilobytes: only the start is inflated.
    writePackage("boot64.zip", "1.2.3+" + QByteArray(8 << 20, 'x'));
    // The entry is 6 + 8388608 bytes long, and the first 4096 of them come back.
    const QString version = readPackageVersion(ArchType::bit64);
    EXPECT_EQ(version.size(), 4096);
    EXPECT_TRUE(version.startsWith(QStringLiteral("1.2.3+xxx")));
    // The full-size read above logged nothing, so this single warning belongs to the shortened
    // entry.
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_NE(warnings.texts()[0].find("VERSION"), std::string::npos);
}

TEST_F(BootImages, EmbeddedVersionKeepsBothTextsFromTheFirstCall) {
    writePackage("boot32.zip", "1.0.0");
    writePackage("boot64.zip", "2.0.0+x");
    // 5 names no package, so the result is empty, yet the call still loads the texts of both real
    // ones.
    EXPECT_TRUE(embeddedVersion(static_cast<ArchType>(5)).isEmpty());
    // Both were read by that call: replacing the packages changes nothing.
    writePackage("boot32.zip", "9.9.9");
    QFile::remove(dir_.filePath(QStringLiteral("boot64.zip")));
    EXPECT_EQ(embeddedVersion(ArchType::bit32), QStringLiteral("1.0.0"));
    EXPECT_EQ(embeddedVersion(ArchType::bit64), QStringLiteral("2.0.0+x"));
    clearEmbeddedVersionsForTest();
    // After the reset both packages are read again: the replaced one gives its new text and the
    // removed one "?".
    EXPECT_EQ(embeddedVersion(ArchType::bit32), QStringLiteral("9.9.9"));
    EXPECT_EQ(embeddedVersion(ArchType::bit64), QStringLiteral("?"));
}

TEST_F(BootImages, PackageThatIsNotAZipThrowsAndIsNotKept) {
    writeFile(dir_.filePath(QStringLiteral("boot32.zip")), "not an archive");
    EXPECT_THROW(readPackageVersion(ArchType::bit32), std::runtime_error);
    // Asking for bit64 throws too, although the broken package is the 32-bit one, because one load
    // reads both.
    EXPECT_THROW(embeddedVersion(ArchType::bit64), std::runtime_error);
    writePackage("boot32.zip", "1.2.3");
    // The failed load kept nothing, so the next call reads the replaced package.
    EXPECT_EQ(embeddedVersion(ArchType::bit32), QStringLiteral("1.2.3"));
}

TEST_F(BootImages, Md5BytesAreTheFileAsItIs) {
    EXPECT_TRUE(bootMd5Bytes(ArchType::bit32).empty());
    writeFile(dir_.filePath(QStringLiteral("boot64.md5")), "d41d8cd9\r\n");
    // Both line-end bytes are expected back, so a read that translates line ends would fail here.
    const std::vector<std::uint8_t> expected{'d', '4', '1', 'd', '8', 'c', 'd', '9', '\r', '\n'};
    EXPECT_EQ(bootMd5Bytes(ArchType::bit64), expected);
    EXPECT_TRUE(bootMd5Bytes(static_cast<ArchType>(3)).empty());
}

} // namespace
} // namespace qov::version
