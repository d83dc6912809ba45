// What the cache holds when the database refuses to write (a full disk): memory follows
// every call, and stored settings the cache could not read are never written over.

#include "gui/usersettingscache/UserSettingsCache.h"

#include "core/log/Level.h"
#include "core/testsupport/LogRecords.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/secrets/MemoryStore.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qov::refusedwrites {
namespace {

const QUrl host("https://eu.cloud.invalid/api");

cloud::UserPtr user(std::int32_t id) {
    cloud::UserInfo info;
    info.id = id;
    info.email = QString("user%1@example.org").arg(id);
    return std::make_shared<const cloud::UserInfo>(info);
}

cloud::ProbesPtr probes() {
    cloud::ProbeInfo probe;
    probe.id = 9;
    probe.name = "probe";
    probe.institution = 3;
    probe.device = {4, "P1", "C3"};
    return std::make_shared<const std::vector<cloud::ProbeInfo>>(1, probe);
}

class RefusedWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        cache = std::make_unique<UserSettingsCache>(QDir(folder.path()),
                                                    std::make_shared<secrets::MemoryStore>());
    }

    /// Runs a statement over a connection of the test's own.
    std::string run(const QString& statement) {
        std::string result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(folder.filePath("user.sqlite3"));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            if (query.next()) {
                result = query.value(0).isNull() ? "NULL" : query.value(0).toString().toStdString();
            }
        }
        QSqlDatabase::removeDatabase("inspect");
        return result;
    }

    /// From now on the cache's own connection may read but not write, as on a full disk.
    void refuseWrites() {
        QSqlQuery query(QSqlDatabase::database("user", false));
        ASSERT_TRUE(query.exec("PRAGMA query_only = ON"));
    }

    QString patientDirOf(std::int32_t id) const {
        return QDir(folder.filePath(QString::number(id))).absoluteFilePath("exams");
    }

    QTemporaryDir folder;
    std::unique_ptr<UserSettingsCache> cache;
};

TEST_F(RefusedWrites, SignOutAndSignInFollowTheCallWhenNothingCanBeStored) {
    cache->changedUser(host, "token-43", user(43), probes());
    cache->addRecentLiveCall("bob");
    cache->changedUser(host, "token-42", user(42), probes());
    cache->newProbeUsage("P1");
    ASSERT_EQ(cache->patientDir(), patientDirOf(42));
    refuseWrites();
    test::LogRecords errors(log::Level::error);
    QSignalSpy folders(cache.get(), &UserSettingsCache::patientDirChanged);

    cache->signedOut();
    EXPECT_FALSE(cache->userInfo().get());
    EXPECT_FALSE(cache->probesList().get());
    EXPECT_FALSE(cache->userSettings().get());
    EXPECT_TRUE(cache->patientDir().isEmpty());
    EXPECT_TRUE(cache->currentUser().first.isEmpty());
    EXPECT_TRUE(cache->email().isEmpty());
    EXPECT_TRUE(cache->image().isEmpty());
    EXPECT_FALSE(cache->signedIn());
    EXPECT_EQ(cache->host(), cloud::defaultCloudUrl());
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.takeFirst().at(0).toString(), QString());
    ASSERT_FALSE(errors.texts().empty());
    EXPECT_EQ(errors.texts()[0].rfind("Failed to store current user (", 0), 0u)
        << errors.texts()[0];

    // The next person signs in: their record, their settings and their folder.
    cache->changedUser(host, "token-43", user(43), nullptr);
    ASSERT_TRUE(cache->userInfo().get());
    EXPECT_EQ(cache->userInfo().get()->id, 43);
    ASSERT_TRUE(cache->userSettings().get());
    ASSERT_EQ(cache->userSettings().get()->recentLiveCalls.size(), 1u);
    EXPECT_EQ(cache->userSettings().get()->recentLiveCalls[0].recipient, "bob");
    EXPECT_TRUE(cache->userSettings().get()->probeUsage.empty()) << "not user 42's usage";
    EXPECT_EQ(cache->patientDir(), patientDirOf(43));
    EXPECT_EQ(cache->currentUser().second, "43");
    EXPECT_EQ(cache->image(), QUrl("image://UserPicture/user/43/0"));
    EXPECT_TRUE(cache->signedIn());
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.takeFirst().at(0).toString(), patientDirOf(43));
}

// A settings row that exists but could not be read (here: its table was away while the
// user signed in) holds settings the cache does not know; usage is kept in memory only.
TEST_F(RefusedWrites, SettingsThatCouldNotBeReadAreNotWrittenOver) {
    cache->changedUser(host, "token-42", user(42), nullptr);
    cache->addRecentLiveCall("bob");
    cache->signedOut();
    run("ALTER TABLE settings RENAME TO settings_away");
    test::LogRecords warnings(log::Level::warn);
    cache->changedUser(host, "token-42", user(42), nullptr);
    run("ALTER TABLE settings_away RENAME TO settings");
    ASSERT_TRUE(cache->userSettings().get()) << "an empty record, as for a new user";
    EXPECT_TRUE(cache->userSettings().get()->recentLiveCalls.empty());

    cache->newProbeUsage("P1");
    EXPECT_EQ(cache->userSettings().get()->probeUsage.size(), 1u) << "published in memory";
    EXPECT_EQ(run("SELECT probe_usage FROM settings WHERE id = 42").find("P1"), std::string::npos);
    EXPECT_NE(run("SELECT recent_live_calls FROM settings WHERE id = 42").find("bob"),
              std::string::npos);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0],
              "Settings of user 42 are not stored: the stored settings could not be read");

    // Once read at the next sign-in, usage is stored again.
    cache->changedUser(host, "token-43", user(43), nullptr);
    cache->changedUser(host, "token-42", user(42), nullptr);
    ASSERT_EQ(cache->userSettings().get()->recentLiveCalls.size(), 1u);
    cache->newProbeUsage("P1");
    EXPECT_NE(run("SELECT probe_usage FROM settings WHERE id = 42").find("P1"), std::string::npos);
    EXPECT_NE(run("SELECT recent_live_calls FROM settings WHERE id = 42").find("bob"),
              std::string::npos);
}

} // namespace
} // namespace qov::refusedwrites
