/*
 * Runs the same contract against the file store and the memory store, then checks what only files
 * can show: modes, leftovers, links and the folder below the data directory. The shared tests take
 * a boolean parameter that selects the store. Each test uses its own temporary directory, so no
 * state passes between them.
 */
#include "core/testsupport/ErrorOf.h"
#include "gui/secrets/FileStore.h"
#include "gui/secrets/MemoryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace qov::secrets {
namespace {

/// The secret as text, or "(none)".
std::string shown(const boost::optional<QByteArray>& secret) {
    return secret ? secret->toStdString() : "(none)";
}

// Keeps only the permission bits, so results compare directly with values such as 0600; a link
// would be reported as itself.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

struct Stores : ::testing::TestWithParam<bool> {
    QTemporaryDir dir;
    // True selects the file store. Its parents "a/b" do not exist, so the first write has to
    // create the whole chain, and a read before that must give none. The directory is declared
    // first because the store's path lies in it.
    std::unique_ptr<Store> store = GetParam() ? std::unique_ptr<Store>(std::make_unique<FileStore>(
                                                    dir.filePath(QStringLiteral("a/b/secrets"))))
                                              : std::make_unique<MemoryStore>();
};

TEST_P(Stores, writeReadReplaceRemove) {
    EXPECT_FALSE(store->read("token"));
    store->remove("token"); // nothing to remove is no error
    // The length is given because the leading zero byte would otherwise end the text; it also
    // proves that secrets are handled as bytes and not as C strings.
    const QByteArray binary("\0\xff secret\n", 10);
    store->write("token", binary);
    // An empty secret is stored and must stay distinct from an absent one, also after "token" is
    // removed.
    store->write("other", "");
    EXPECT_EQ(shown(store->read("token")), binary.toStdString());
    EXPECT_EQ(shown(store->read("other")), QByteArray().toStdString());
    store->write("token", "new");
    EXPECT_EQ(shown(store->read("token")), QByteArray("new").toStdString());
    store->remove("token");
    EXPECT_FALSE(store->read("token"));
    EXPECT_EQ(shown(store->read("other")), QByteArray().toStdString());
}

TEST_P(Stores, namesThatCouldLeaveTheFolderAreRefused) {
    // The last name checks that a trailing line feed is refused too.
    for (const char* name : {"", "../token", "a/b", ".token", "to ken", "/etc/passwd", "token\n"}) {
        const std::string expected = std::string("Invalid secret name: '") + name + "'";
        EXPECT_EQ(test::errorOf([&] { store->write(name, "x"); }), expected);
        EXPECT_EQ(test::errorOf([&] { store->read(name); }), expected);
        EXPECT_EQ(test::errorOf([&] { store->remove(name); }), expected);
    }
    // One character over the limit of 64. The message shortens the name, so only its beginning is
    // compared.
    EXPECT_EQ(test::errorOf([&] { store->read(QString(65, 'a')); }).rfind("Invalid", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(FileAndMemory, Stores, ::testing::Bool());

TEST(FileStore, filesAndFolderAreOwnerOnly) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("secrets"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opened up on purpose, so that the write has to narrow an existing folder to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    FileStore store(folder);
    store.write("token", "abc");
    // The second write replaces an existing file, which must again end up with mode 0600.
    store.write("token", "abcd");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/token"), 0600u);
    // Only the secret itself remains: no temporary file beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"token"});
}

TEST(FileStore, failedWriteLeavesNothingBehind) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("secrets"));
    FileStore store(folder);
    store.write("other", "kept");
    // Nothing can be renamed over a non-empty folder, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(folder + "/token/x"));
    // The temporary file gets written and only the rename fails, so this covers the cleanup after
    // a late failure.
    const std::string error = test::errorOf([&] { store.write("token", "new-secret"); });
    // The message must name the path but not reveal the secret.
    EXPECT_NE(error.find((folder + "/token").toStdString()), std::string::npos) << error;
    EXPECT_EQ(error.find("new-secret"), std::string::npos) << error;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"other"});
    EXPECT_EQ(shown(store.read("other")), "kept");
}

TEST(FileStore, aLinkInPlaceOfTheFolderIsRefused) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString folder = dir.filePath(QStringLiteral("secrets"));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    FileStore store(folder);
    EXPECT_NE(test::errorOf([&] { store.write("token", "x"); }), "no error");
    // The refusal comes before the temporary file is made, so nothing reaches the link's target.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST(FileStore, platformStoreKeepsSecretsBelowTheDataDirectory) {
    QTemporaryDir dir;
    platformStore(dir.path())->write("token", "t");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("secrets/token"))));
    // A second store object reads what the first one wrote, so the secret is on disk and not in
    // the object.
    EXPECT_EQ(shown(platformStore(dir.path())->read("token")), QByteArray("t").toStdString());
}

} // namespace
} // namespace qov::secrets
