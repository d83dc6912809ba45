/*
 * Runs the settings cache against a real SQLite file in a temporary folder and a secret store held
 * in memory, and checks what it announces, keeps in memory and leaves on disk. Tests drive the
 * cache through its public calls, record its signals and log lines, and read the file over a
 * second connection. Starting another cache on the same folder and store plays the part of a
 * restart, so the earlier cache is destroyed first. The database may hold everything about the
 * signed-in user except the token, which belongs in the secret store. Several tests drop tables or
 * make the store throw to show what survives a failed write.
 */
#include "gui/usersettingscache/UserSettingsCache.h"

#include "core/log/Level.h"
#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/ErrorOf.h"
#include "core/testsupport/LogRecords.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/secrets/MemoryStore.h"
#include "gui/workflow/Needle.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov {
namespace {

using cloud::UserInfo;
using cloud::UserPtr;

// Some tests search the raw database files and the log lines for this text, so it has to be
// distinctive. Two of them repeat it as a plain literal in their lists of secrets, which must be
// changed together with this constant.
const QByteArray token = "tok-7f3a9c1e5d";
const QUrl host("https://eu.cloud.invalid/api");

// Builds a new object on every call, so two calls with the same arguments give equal records at
// different addresses. Tests use that to show that the cache compares contents. The last name is
// set but empty, which the stored JSON keeps as "last_name":"".
UserPtr user(std::int32_t id, const char* email = "ana@example.org") {
    UserInfo info;
    info.id = id;
    info.email = email;
    info.first_name = QString("Ana");
    info.last_name = QString("");
    cloud::InstitutionInfo institution;
    institution.id = 3;
    institution.name = QString("North");
    info.institutionroles.push_back(institution);
    return std::make_shared<const UserInfo>(info);
}

// A list of one probe. The serial is the only part a caller can vary, so probes("P2") differs from
// probes() in that field alone.
cloud::ProbesPtr probes(const char* serial = "P1") {
    cloud::ProbeInfo probe;
    probe.id = 9;
    probe.name = "probe";
    probe.institution = 3;
    probe.device = {4, serial, "C3"};
    return std::make_shared<const std::vector<cloud::ProbeInfo>>(1, probe);
}

// Names follow from the ids, 5 becoming "r5", and the given order is kept. Passing the id of the
// signed-in user, or an id twice, is allowed and is how tests show what the cache filters out.
cloud::ReviewersPtr reviewers(std::vector<std::int32_t> ids) {
    std::vector<cloud::Reviewer> list;
    for (const std::int32_t id : ids) {
        list.push_back({id, "r" + QString::number(id), 3, cloud::ReviewerType::user});
    }
    return std::make_shared<const std::vector<cloud::Reviewer>>(list);
}

cloud::ProtocolsPtr protocols() {
    return std::make_shared<const std::vector<cloud::Protocol>>(
        1, cloud::Protocol{3, "abdomen", "AB", {"liver"}});
}

/// The names of the cache's signals in the order emitted.
class Recorder {
public:
    // Connect the recorder after any setup whose signals do not matter, or call take() to drop
    // them. A signal missing from this list goes unnoticed by every order check, so a new signal
    // of the cache needs a line here.
    explicit Recorder(UserSettingsCache& cache) {
        using C = UserSettingsCache;
        watch(cache, &C::patientDirChanged, "patientDirChanged");
        watch(cache, &C::newUser, "newUser");
        watch(cache, &C::newUserInfo, "newUserInfo");
        watch(cache, &C::newUserSettings, "newUserSettings");
        watch(cache, &C::newProbesList, "newProbesList");
        watch(cache, &C::newReviewers, "newReviewers");
        watch(cache, &C::newDicomServers, "newDicomServers");
        watch(cache, &C::newAnnotationBundles, "newAnnotationBundles");
        watch(cache, &C::newProtocols, "newProtocols");
        watch(cache, &C::userImageSuffixChanged, "userImageSuffixChanged");
        watch(cache, &C::emailChanged, "emailChanged");
        watch(cache, &C::nameChanged, "nameChanged");
        watch(cache, &C::imageChanged, "imageChanged");
        watch(cache, &C::signedInChanged, "signedInChanged");
    }

    /// The names since the last call, joined by blanks.
    std::string take() {
        std::string text;
        for (const std::string& name : names_) {
            text += (text.empty() ? "" : " ") + name;
        }
        // Emptying the list makes each expectation cover just the calls since the previous one.
        names_.clear();
        return text;
    }

private:
    // The signals carry different arguments, hence the template. The lambda takes none of them,
    // which Qt permits for a slot. With context_ as the receiver, the connections end with the
    // recorder, so no signal can reach a destroyed names_ list later on.
    template <class Signal>
    void watch(UserSettingsCache& cache, Signal signal, const char* name) {
        QObject::connect(&cache, signal, &context_, [this, name] { names_.push_back(name); });
    }

    QObject context_;
    std::vector<std::string> names_;
};

/// The permission bits of the file.
unsigned modeOf(const QString& path) {
    // An EXPECT is used because a fatal gtest assertion cannot return from a function with a
    // result. If stat fails, the zeroed struct yields mode 0, which also fails the caller's
    // comparison with 0600.
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    // The mask drops the file type bits that st_mode also holds, leaving the nine read, write and
    // execute bits.
    return st.st_mode & 0777;
}

/// Log lines of every level while it lives.
class AllLogs {
public:
    AllLogs() {
        // One collector per level, which relies on the levels being numbered from 0 up to
        // levelCount - 1.
        for (std::size_t level = 0; level < log::levelCount; ++level) {
            records_.push_back(std::make_unique<test::LogRecords>(static_cast<log::Level>(level)));
        }
    }
    // Lines come grouped by level and not in the order they were logged. Tests that compare the
    // whole result therefore expect either no line or a single one.
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const auto& records : records_) {
            for (const std::string& text : records->texts()) {
                all.push_back(text);
            }
        }
        return all;
    }
    bool anyContains(const std::string& part) const {
        for (const std::string& text : texts()) {
            if (text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::unique_ptr<test::LogRecords>> records_;
};

/// A store whose writes fail until allowed.
class FlakyStore : public secrets::MemoryStore {
public:
    // Throws before the base class sees the secret, so a refused write leaves the earlier secret
    // in place. Only writing is overridden: reading and removing work as in MemoryStore even while
    // failing is true.
    void write(const QString& name, const QByteArray& secret) override {
        if (failing) {
            throw std::runtime_error("store unavailable");
        }
        MemoryStore::write(name, secret);
    }
    // Refuses from the start, so a test that first needs an accepted write has to set this to
    // false.
    bool failing = true;
};

// gtest builds a new fixture for each test, so every test has its own folder and store. Both
// outlive the caches started within the test, which is what lets a second start find the data of
// the first.
class SettingsCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Called as a bare statement, the returned cache is destroyed at once. Tests use that to get a
    // file with its tables in place before they write rows of their own.
    std::unique_ptr<UserSettingsCache> start() {
        return std::make_unique<UserSettingsCache>(QDir(folder.path()), store);
    }

    QString file() const { return folder.filePath("user.sqlite3"); }

    /// Runs a statement on the database file over a connection of the test's.
    void execute(const QString& statement, const QVariantList& values = {}) {
        {
            // The inner block ends the query and the database handle before removeDatabase is
            // called. Qt requires that, because removing a connection that is still in use leaves
            // its queries broken and prints a warning.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(file());
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.prepare(statement)) << statement.toStdString();
            for (const QVariant& value : values) {
                query.addBindValue(value);
            }
            ASSERT_TRUE(query.exec()) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("inspect");
    }

    /// The stored value of a key: its bytes, "NULL", or "none" without a row.
    std::string stored(const QString& key, const QString& table = "key_value",
                       const QString& column = "value") {
        // Three outcomes stay apart: "none" if there is no row, "NULL" for a row without a value,
        // and the text itself otherwise, which may be empty. Tests depend on the difference
        // between a row that was cleared and one that was never written.
        std::string result = "none";
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(file());
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // SQL can bind values but not names, so the column and table go into the text in
            // quotes while the key is bound.
            query.prepare(QString("SELECT \"%1\" FROM \"%2\" WHERE id = ?").arg(column, table));
            query.addBindValue(key);
            EXPECT_TRUE(query.exec());
            if (query.next()) {
                result = query.value(0).isNull() ? "NULL" : query.value(0).toString().toStdString();
            }
        }
        QSqlDatabase::removeDatabase("inspect");
        return result;
    }

    void putKey(const QString& key, const QByteArray& value) {
        // A null QByteArray is stored as SQL NULL and an empty one as an empty value. QByteArray()
        // and "" are therefore two different test inputs.
        execute("INSERT OR REPLACE INTO key_value (id, value) VALUES (?, ?)",
                {key, value.isNull() ? QVariant(QVariant::ByteArray) : QVariant(value)});
    }

    /// Every byte of the folder's database files (journals included).
    QByteArray databaseBytes() const {
        // Raw bytes are read instead of rows, since SQLite can leave deleted or replaced values in
        // pages that no query returns. The pattern takes in side files whose names begin with the
        // database name, but not the secrets folder.
        QByteArray all;
        QDirIterator it(folder.path(), {"user.sqlite3*"}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            all += f.readAll();
        }
        return all;
    }

    QTemporaryDir folder;
    std::shared_ptr<secrets::MemoryStore> store = std::make_shared<secrets::MemoryStore>();
};

// Before any sign-in the lists are null pointers, which is distinct from a list that is known to
// be empty. Starting also writes no user row, so the key is absent and not NULL.
TEST_F(SettingsCache, FirstStartIsSignedOutWithAnOwnerOnlyFile) {
    const auto cache = start();
    EXPECT_EQ(cache->host(), cloud::defaultCloudUrl());
    EXPECT_TRUE(cache->token().isEmpty());
    EXPECT_FALSE(cache->signedIn());
    EXPECT_FALSE(cache->userInfo().get());
    EXPECT_FALSE(cache->probesList().get());
    EXPECT_FALSE(cache->reviewers().get());
    EXPECT_FALSE(cache->dicomServers().get());
    EXPECT_FALSE(cache->annotationBundles().get());
    EXPECT_FALSE(cache->protocols().get());
    EXPECT_FALSE(cache->userSettings().get());
    EXPECT_EQ(cache->currentUser(), std::make_pair(QString(), QString()));
    EXPECT_TRUE(cache->patientDir().isEmpty());
    EXPECT_TRUE(cache->image().isEmpty());
    EXPECT_TRUE(cache->email().isEmpty());
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(stored("current_user"), "none");
}

TEST_F(SettingsCache, ConstructionFailsOnAnUnusableDatabase) {
    // A table that cannot take the wanted key column.
    execute("CREATE TABLE settings (other TEXT)");
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
    // rest of the message comes from the database driver and is left open.
    EXPECT_EQ(test::errorOf([&] { start(); }).rfind("Failed to create table type settings: ", 0),
              0u);
    execute("DROP TABLE settings");
    EXPECT_EQ(test::errorOf([&] { start(); }), "no error") << "the failed start left nothing";

    // A regular file stands where the cache expects its folder, so no database can be created
    // beneath it.
    QTemporaryDir other;
    QFile blocker(other.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(UserSettingsCache(QDir(blocker.fileName()), store), std::runtime_error);
}

// A file SQLite cannot read fails the construction with its name and stays as it was: the
// cached user and every user's settings are not replaced by empty tables.
TEST_F(SettingsCache, DamagedFilesAreKeptAndReported) {
    {
        // The block closes this cache before the file's bytes are taken as the basis for the
        // damaged variants.
        const auto cache = start();
        cache->changedUser(host, token, user(42), probes());
        cache->reviewersRefresh(reviewers({1, 2, 3}));
        cache->newProbeUsage("P1");
        cache->addRecentLiveCall("bob");
    }
    for (const test::DamagedFile& damaged : test::damagedDatabases(test::fileBytes(file()))) {
        SCOPED_TRACE(damaged.name);
        ASSERT_TRUE(test::writeFileBytes(file(), damaged.bytes));
        // The second attempt must fail with the same message, which shows that the first neither
        // repaired nor replaced the file and left no open connection that would change the
        // outcome.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string error = test::errorOf([&] { start(); });
            EXPECT_EQ(
                error.rfind("Failed to open SQL database at: " + file().toStdString() + ": ", 0),
                0u)
                << error;
        }
        EXPECT_EQ(test::fileBytes(file()), damaged.bytes);
    }
}

TEST_F(SettingsCache, SignInAnnouncesThenStoresThenAnnouncesTheUser) {
    const auto cache = start();
    Recorder order(*cache);
    QSignalSpy infos(cache.get(), &UserSettingsCache::newUserInfo);
    QSignalSpy users(cache.get(), &UserSettingsCache::newUser);
    QSignalSpy images(cache.get(), &UserSettingsCache::imageChanged);
    const UserPtr ana = user(42);
    // What the file holds when each is announced: the user before its write, the settings
    // after the commit.
    std::vector<std::string> storedAt;
    QObject context;
    // Both handlers run inside changedUser, as the objects share a thread. They read over a
    // separate connection, which sees committed data only, so "none" means that the commit has not
    // happened yet.
    QObject::connect(cache.get(), &UserSettingsCache::newUserInfo, &context,
                     [&] { storedAt.push_back("info:" + stored("current_user")); });
    QObject::connect(cache.get(), &UserSettingsCache::newUserSettings, &context,
                     [&] { storedAt.push_back("settings:" + stored("current_user")); });

    cache->changedUser(host, token, ana, probes());
    EXPECT_EQ(storedAt, (std::vector<std::string>{"info:none", "info:none", "settings:42"}));
    // newUserInfo comes twice, before and after the email and name signals, and both times with
    // the same pointer. That is why storedAt holds two "info" entries. The user's folder and image
    // are announced last, once the settings are in place.
    EXPECT_EQ(order.take(),
              "signedInChanged newUserInfo emailChanged nameChanged newUserInfo newProbesList "
              "newUserSettings newUser patientDirChanged imageChanged");
    ASSERT_EQ(infos.count(), 2);
    EXPECT_EQ(infos.at(0).at(0).value<UserPtr>(), ana);
    EXPECT_EQ(infos.at(1).at(0).value<UserPtr>(), ana);
    // The folder of a user is named after the id alone. newUser carries this folder, while
    // patientDir() adds "exams" below it.
    const QString userDir = QDir(folder.path()).absoluteFilePath("42");
    EXPECT_EQ(users.at(0).at(0).toString(), userDir);
    EXPECT_EQ(users.at(0).at(1).toString(), "42");
    EXPECT_EQ(cache->patientDir(), userDir + "/exams");
    // The last part of the address is the picture suffix, which is 0 until pictures are refreshed.
    EXPECT_EQ(images.at(0).at(0).toUrl(), QUrl("image://UserPicture/user/42/0"));
    EXPECT_EQ(cache->email(), "ana@example.org");
    EXPECT_EQ(cache->name(), "Ana");
    EXPECT_TRUE(cache->signedIn());
    ASSERT_TRUE(cache->userSettings().get());
    // A user without a stored row gets a default record. In user::Settings the name before :: is
    // looked up among namespaces and types only, so the user() helper above does not get in the
    // way.
    EXPECT_EQ(*cache->userSettings().get(), user::Settings());

    EXPECT_EQ(stored("current_host"), "https://eu.cloud.invalid/api");
    // The row for the token exists but stays NULL, while the token itself is found in the secret
    // store under the same key.
    EXPECT_EQ(stored("current_token"), "NULL");
    EXPECT_EQ(stored("current_user"), "42");
    // The JSON is compared as text: compact, with the keys in alphabetical order. A changed field
    // name or order would show up here before it met files already on disk.
    EXPECT_EQ(stored("user_info"),
              R"({"email":"ana@example.org","first_name":"Ana","id":42,)"
              R"("institutionroles":[{"id":3,"name":"North"}],"last_name":""})");
    EXPECT_EQ(stored("probes"),
              R"([{"device":{"id":4,"model":"C3","serial":"P1"},"id":9,"institution":3,)"
              R"("name":"probe"}])");
    EXPECT_TRUE(store->read("current_token") == token);

    // The same arguments again, as equal copies: nothing is announced or written.
    execute("DELETE FROM key_value");
    // The rows were just deleted behind the cache's back, so any write by this call would bring
    // one back. "none" below proves that equal arguments stop before the database.
    cache->changedUser(host, token, user(42), probes());
    EXPECT_EQ(order.take(), "");
    EXPECT_EQ(stored("user_info"), "none");

    // Another user: each part that differs.
    cache->changedUser(host, "other-token", user(43, "bo@example.org"), probes());
    EXPECT_EQ(order.take(),
              "signedInChanged newUserInfo emailChanged nameChanged newUserInfo newUser "
              "patientDirChanged imageChanged")
        << "the new user's empty settings equal the last ones";
    EXPECT_EQ(stored("current_user"), "43");
    // The probes equal those already held, so they are neither announced nor written, and the row
    // deleted above stays away even though the user changed.
    EXPECT_EQ(stored("probes"), "none");
}

TEST_F(SettingsCache, RestartRestoresTheUserAndTheLists) {
    {
        const auto cache = start();
        cache->changedUser(host, token, user(42), probes());
        // The signed-in user's own id, 42, sits in the middle. The cache drops it and keeps the
        // order of the others, so both the stored row and the restored list hold 5 and 6.
        cache->reviewersRefresh(reviewers({5, 42, 6}));
        cache->dicomServersRefresh(std::make_shared<const std::vector<cloud::DicomServer>>());
        cache->protocolsRefresh(protocols());
        cache->newProbeUsage("P1");
        cache->setLiveHipaaWarningAccepted(true);
        // Raises the suffix to 1 in this cache only. The restarted one must be back at 0.
        cache->onPicturesRefreshed();
    }
    EXPECT_EQ(stored("reviewers"), R"([{"id":5,"institution":3,"name":"r5","type":"user"},)"
                                   R"({"id":6,"institution":3,"name":"r6","type":"user"}])");
    EXPECT_EQ(stored("42", "settings", "live_settings"), R"({"hipaaWarningAccepted":true})");

    // Collects from before the restart, so the empty result at the end shows that restoring a
    // complete file logs nothing at any level.
    AllLogs logs;
    const auto cache = start();
    EXPECT_EQ(cache->host(), host);
    EXPECT_EQ(cache->token(), token);
    EXPECT_TRUE(cache->signedIn());
    ASSERT_TRUE(cache->userInfo().get());
    EXPECT_EQ(*cache->userInfo().get(), *user(42));
    EXPECT_EQ(*cache->probesList().get(), *probes());
    EXPECT_EQ(*cache->reviewers().get(), *reviewers({5, 6}));
    ASSERT_TRUE(cache->dicomServers().get());
    EXPECT_TRUE(cache->dicomServers().get()->empty());
    // A list stored as NULL comes back empty, not null.
    ASSERT_TRUE(cache->annotationBundles().get());
    EXPECT_TRUE(cache->annotationBundles().get()->empty());
    EXPECT_EQ(*cache->protocols().get(), *protocols());
    ASSERT_TRUE(cache->userSettings().get());
    ASSERT_EQ(cache->userSettings().get()->probeUsage.size(), 1u);
    EXPECT_TRUE(cache->userSettings().get()->liveSettings->hipaaWarningAccepted);
    EXPECT_EQ(cache->currentUser().second, "42");
    // The suffix is not stored.
    EXPECT_EQ(cache->image(), QUrl("image://UserPicture/user/42/0"));
    EXPECT_EQ(logs.texts(), std::vector<std::string>());
}

TEST_F(SettingsCache, UnreadableCachedUserStartsSignedOut) {
    start();
    const QByteArray valid = R"({"id":42,"email":"ana@example.org"})";
    struct Case {
        const char* name;
        QByteArray currentUser;
        QByteArray userInfo;
        const char* logged; ///< the error line, empty for none
    };
    // A current user that is not a number means signed out and is passed over silently. A valid id
    // whose record cannot be parsed is logged as an error. Unknown keys are refused at any depth,
    // and the message names the path of nodes that leads to them.
    const Case cases[] = {
        {"not a number", "abc", valid, ""},
        {"empty", "", valid, ""},
        {"no record", "42", QByteArray(),
         "Failed to load current user 42: Node 'id': Missing JSON value 'id'"},
        {"unknown key", "42", R"({"id":42,"email":"e","extra":{"a":1}})",
         "Failed to load current user 42: Unexpected node 'extra'"},
        {"deep unknown key", "42",
         R"({"id":42,"email":"e","institutionroles":[{"id":1,"nope":true}]})",
         "Failed to load current user 42: Node 'institutionroles': Unexpected node 'nope'"},
    };
    // Each pass replaces the same rows and starts a new cache. Host and token are valid every
    // time, so the default host and the signed-out state can come only from the user that could
    // not be read.
    for (const Case& c : cases) {
        putKey("current_user", c.currentUser);
        putKey("user_info", c.userInfo);
        putKey("current_host", "https://elsewhere.invalid/");
        store->write("current_token", token);
        test::LogRecords errors;
        const auto cache = start();
        EXPECT_FALSE(cache->userInfo().get()) << c.name;
        EXPECT_FALSE(cache->signedIn()) << c.name;
        EXPECT_EQ(cache->host(), cloud::defaultCloudUrl()) << c.name;
        EXPECT_FALSE(cache->userSettings().get()) << c.name;
        // An empty text has the terminating zero as its first character, so the case then expects
        // no line at all.
        const std::vector<std::string> expected =
            *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>();
        EXPECT_EQ(errors.texts(), expected) << c.name;
    }
}

TEST_F(SettingsCache, UnreadableListsStartEmptyWithoutAMessage) {
    start();
    putKey("current_user", "42");
    putKey("user_info", R"({"id":42,"email":"ana@example.org"})");
    // Three kinds of bad content: an object where an array belongs, an entry without its required
    // fields, and text that is not JSON. A stored host of NULL falls back to the default host.
    putKey("reviewers", R"({"id":1})");
    putKey("probes", R"([{"id":1}])");
    putKey("protocols", "not json");
    putKey("current_host", QByteArray());
    AllLogs logs;
    const auto cache = start();
    ASSERT_TRUE(cache->userInfo().get());
    // Each value is true only for a list that is present and empty. The null check comes first, so
    // a missing list fails the expectation without being dereferenced.
    for (const bool empty : {cache->reviewers().get() && cache->reviewers().get()->empty(),
                             cache->probesList().get() && cache->probesList().get()->empty(),
                             cache->protocols().get() && cache->protocols().get()->empty()}) {
        EXPECT_TRUE(empty);
    }
    EXPECT_EQ(cache->host(), cloud::defaultCloudUrl());
    // A user without a settings row is new: an empty record, logged by id only.
    ASSERT_TRUE(cache->userSettings().get());
    EXPECT_EQ(*cache->userSettings().get(), user::Settings());
    const std::vector<std::string> texts = logs.texts();
    // The line about the new user is the only one, which also proves that the three unreadable
    // lists were passed over without a message.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("User 42 is apparently new (no user settings present): SQL Query "
                             "returned 0 results",
                             0),
              0u)
        << texts[0];
}

// A settings column that cannot be read starts empty and is logged; the user's other
// settings are read, and the next usage write keeps them.
TEST_F(SettingsCache, AnUnreadableSettingsColumnCostsOnlyItself) {
    {
        const auto cache = start();
        cache->changedUser(host, token, user(42), nullptr);
        cache->newProbeUsage("P1");
        cache->addRecentLiveCall("bob");
        cache->setLiveHipaaWarningAccepted(true);
    }
    execute("UPDATE settings SET probe_usage = ? WHERE id = 42",
            {QByteArray(R"([{"probe serial":"P1","used":"yesterday"}])")});
    AllLogs logs;
    const auto cache = start();
    ASSERT_TRUE(cache->userSettings().get());
    // A copy, so these checks do not depend on the record the cache publishes next.
    const user::Settings read = *cache->userSettings().get();
    EXPECT_TRUE(read.probeUsage.empty());
    ASSERT_EQ(read.recentLiveCalls.size(), 1u);
    EXPECT_EQ(read.recentLiveCalls[0].recipient, "bob");
    ASSERT_TRUE(read.liveSettings);
    EXPECT_TRUE(read.liveSettings->hipaaWarningAccepted);
    EXPECT_EQ(logs.texts(),
              std::vector<std::string>{"Settings of user 42: column 'probe_usage' cannot be read "
                                       "and starts empty: Node 'used': Invalid date.time: "
                                       "yesterday"});

    // One unreadable column does not block later writes. This differs from a row that could not be
    // read at all, whose user's usage stays in memory. The new probe replaces the bad column, and
    // the others are written back as they were read.
    cache->newProbeUsage("P2");
    EXPECT_NE(stored("42", "settings", "probe_usage").find(R"("probe serial":"P2")"),
              std::string::npos);
    EXPECT_NE(stored("42", "settings", "recent_live_calls").find(R"("recipient":"bob")"),
              std::string::npos);
    EXPECT_EQ(stored("42", "settings", "live_settings"), R"({"hipaaWarningAccepted":true})");
}

TEST_F(SettingsCache, TokenStaysOutOfTheDatabaseAndTheLogs) {
    AllLogs logs;
    {
        const auto cache = start();
        cache->changedUser(host, token, user(42), probes());
        // A failing write logs; the user is still named by id only.
        execute("DROP TABLE key_value");
        // With its table gone the commit fails. Memory still takes the new token, but the store is
        // not touched, so it keeps the first one.
        cache->changedUser(host, "second-token-91b2", user(42), nullptr);
        cache->newProbeUsage("P1");
        EXPECT_EQ(cache->token(), "second-token-91b2");
    }
    // The cache is closed by now, so the files hold whatever it was going to write.
    EXPECT_EQ(databaseBytes().indexOf(token), -1);
    EXPECT_EQ(databaseBytes().indexOf("second-token"), -1);
    EXPECT_TRUE(store->read("current_token") == token) << "the store follows only a commit";
    EXPECT_TRUE(logs.anyContains("Failed to store current user (42) in database: "));
    for (const char* secret : {"tok-7f3a9c1e5d", "second-token", "ana@example.org"}) {
        EXPECT_FALSE(logs.anyContains(secret)) << secret;
    }
}

TEST_F(SettingsCache, TwoArgumentFormKeepsTheTokenInAnOwnerOnlyFile) {
    {
        // Given no store, the cache keeps its secrets in files below the database folder, one per
        // key, readable and writable by the owner alone.
        UserSettingsCache cache{QDir(folder.path())};
        cache.changedUser(host, token, user(42), nullptr);
    }
    QFile secret(folder.filePath("secrets/current_token"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), token);
    EXPECT_EQ(modeOf(secret.fileName()), 0600);
    EXPECT_EQ(databaseBytes().indexOf(token), -1);
    {
        UserSettingsCache cache{QDir(folder.path())};
        EXPECT_EQ(cache.token(), token);
        cache.signedOut();
    }
    // exists() asks the file system about the name, so it notices the removal although this object
    // opened the file earlier.
    EXPECT_FALSE(secret.exists());
}

TEST_F(SettingsCache, OlderFilesTokenMovesToTheStore) {
    // Creates the tables only. The rows that follow imitate a file that still has the token in the
    // database.
    start();
    putKey("current_user", "42");
    putKey("user_info", R"({"id":42,"email":"ana@example.org"})");
    putKey("current_token", token);
    {
        const auto cache = start();
        EXPECT_EQ(cache->token(), token);
        EXPECT_TRUE(cache->signedIn());
    }
    EXPECT_EQ(stored("current_token"), "NULL");
    EXPECT_TRUE(store->read("current_token") == token);
    // The row is NULL by now, so this start can only have the token from the store.
    const auto cache = start();
    EXPECT_EQ(cache->token(), token);
}

TEST_F(SettingsCache, FailedStoreWritesAreLoggedAndRetried) {
    auto flaky = std::make_shared<FlakyStore>();
    // Uses the fixture's own store and serves to create the tables. The failing store takes part
    // from the next cache on.
    start();
    putKey("current_user", "42");
    putKey("user_info", R"({"id":42,"email":"ana@example.org"})");
    putKey("current_token", token);
    AllLogs logs;
    {
        // The move fails: the row stays for the next start, and its token is used.
        UserSettingsCache cache(QDir(folder.path()), flaky);
        EXPECT_EQ(cache.token(), token);
        // The row may be cleared only once the store has taken the token. Clearing it first would
        // lose the token when the store refuses.
        EXPECT_EQ(stored("current_token"), token.toStdString());
        // A new token the store refuses stays in memory.
        cache.changedUser(host, "fresh-token-55", user(42), nullptr);
        EXPECT_EQ(cache.token(), "fresh-token-55");
        EXPECT_TRUE(cache.signedIn());
    }
    EXPECT_TRUE(logs.anyContains("store unavailable"));
    for (const char* secret : {"tok-7f3a9c1e5d", "fresh-token-55", "ana@example.org"}) {
        EXPECT_FALSE(logs.anyContains(secret)) << secret;
    }
    EXPECT_EQ(stored("current_token"), "NULL") << "the sign-in cleared the old row";
    EXPECT_EQ(databaseBytes().indexOf("fresh-token"), -1);

    // Puts the token back into the database as an older file would have it, then lets the store
    // accept. The same start as before now completes the move and clears the row.
    putKey("current_token", token);
    flaky->failing = false;
    {
        UserSettingsCache cache(QDir(folder.path()), flaky);
        EXPECT_EQ(cache.token(), token);
    }
    EXPECT_EQ(stored("current_token"), "NULL");
    EXPECT_TRUE(flaky->read("current_token") == token);
}

TEST_F(SettingsCache, ATokenTheStoreRefusesLeavesNoEarlierTokenBehind) {
    auto flaky = std::make_shared<FlakyStore>();
    flaky->failing = false;
    {
        UserSettingsCache cache(QDir(folder.path()), flaky);
        cache.changedUser(host, "token-of-a", user(42), nullptr);
        ASSERT_TRUE(flaky->read("current_token") == QByteArray("token-of-a"));
        // From here the store refuses the new user's token, yet the old one must go. The cache
        // therefore has to remove the earlier secret itself and cannot count on the write to
        // replace it.
        flaky->failing = true;
        cache.changedUser(host, "token-of-b", user(43), nullptr);
        EXPECT_EQ(cache.token(), "token-of-b");
    }
    EXPECT_FALSE(flaky->read("current_token")) << "user 43 must not start with user 42's token";
}

TEST_F(SettingsCache, RefreshesOfOtherUsersOrWhileSignedOutChangeNothing) {
    const auto cache = start();
    Recorder order(*cache);
    // A refresh is taken only if its user has the id of the one signed in. Signed out, with user
    // 43 or with no user at all, the probes that come along are ignored too.
    cache->settingsRefresh(user(42), probes());
    EXPECT_EQ(order.take(), "");
    cache->changedUser(host, token, user(42), probes());
    order.take();
    cache->settingsRefresh(user(43), probes("P2"));
    cache->settingsRefresh(nullptr, probes("P2"));
    EXPECT_EQ(order.take(), "");
    // The id matches and the record is equal, so the new probe list is the only thing announced
    // and stored. The host and token are not part of a refresh.
    cache->settingsRefresh(user(42), probes("P2"));
    EXPECT_EQ(order.take(), "newProbesList");
    EXPECT_EQ(cache->token(), token);
    EXPECT_EQ(stored("probes").find("P2") != std::string::npos, true);
}

TEST_F(SettingsCache, ListWritesFailLoudlyAndKeepTheNewList) {
    const auto cache = start();
    cache->changedUser(host, token, user(42), nullptr);
    execute("DROP TABLE key_value");
    test::LogRecords errors;
    // Both entries with the user's own id are dropped, which leaves one reviewer. The "size 1" in
    // the message counts the list after that filter.
    cache->reviewersRefresh(reviewers({42, 5, 42}));
    // The servers were null already, so nothing changes and no write is tried. That is why there
    // is still a single error line.
    cache->dicomServersRefresh(nullptr);
    EXPECT_EQ(*cache->reviewers().get(), *reviewers({5}));
    const std::vector<std::string> texts = errors.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Failed to store current reviewers list (size 1) in database: SQL "
                             "Query ",
                             0),
              0u)
        << texts[0];

    execute("DROP TABLE settings");
    cache->newProbeUsage("P1");
    // The collector keeps earlier lines, so the failed settings write comes second.
    ASSERT_EQ(errors.texts().size(), 2u);
    EXPECT_EQ(errors.texts()[1].rfind("Failed to store user settings: ", 0), 0u);
    EXPECT_EQ(cache->userSettings().get()->probeUsage.size(), 1u);
}

TEST_F(SettingsCache, ASignOutTheDatabaseCannotRecordStillForgetsTheToken) {
    const auto cache = start();
    // On the host a sign-out returns to, the token is the first change it makes.
    cache->changedUser(cloud::defaultCloudUrl(), token, user(42), probes());
    ASSERT_TRUE(store->read("current_token"));
    execute("DROP TABLE key_value");
    test::LogRecords errors;
    cache->signedOut();
    EXPECT_FALSE(cache->signedIn());
    // Storing a new token waits for a commit, but forgetting one must not: a failed database write
    // would otherwise leave the token in place for the next start.
    EXPECT_FALSE(store->read("current_token"));
    EXPECT_FALSE(errors.texts().empty());
}

TEST_F(SettingsCache, SignOutClearsAllButProtocolsAndSettingsRows) {
    const auto cache = start();
    cache->changedUser(host, token, user(42), probes());
    cache->reviewersRefresh(reviewers({5}));
    cache->annotationBundlesRefresh(std::make_shared<const std::vector<cloud::AnnotationBundle>>());
    cache->protocolsRefresh(protocols());
    cache->addRecentLiveCall("ana");
    cache->onPicturesRefreshed();
    Recorder order(*cache);

    cache->signedOut();
    // newDicomServers is missing because no servers were ever set, and newProtocols because
    // protocols are kept. The empty bundle list is announced, since going from empty to null is a
    // change.
    EXPECT_EQ(order.take(),
              "signedInChanged newUserInfo emailChanged nameChanged newUserInfo newProbesList "
              "newUserSettings newUser patientDirChanged imageChanged newReviewers "
              "newAnnotationBundles");
    EXPECT_EQ(cache->host(), cloud::defaultCloudUrl());
    EXPECT_TRUE(cache->image().isEmpty());
    EXPECT_EQ(cache->userImageSuffix().get(), 1);
    EXPECT_EQ(*cache->protocols().get(), *protocols());
    // A sign-out sets these rows to NULL and does not delete them.
    for (const char* key : {"current_token", "current_user", "user_info", "probes", "reviewers",
                            "annotation_bundles"}) {
        EXPECT_EQ(stored(key), "NULL") << key;
    }
    EXPECT_NE(stored("protocols"), "NULL");
    // The settings row is kept under the user's id, so the usage is there again at the next
    // sign-in.
    EXPECT_NE(stored("42", "settings", "recent_live_calls"), "none");
    EXPECT_FALSE(store->read("current_token"));

    // Signed out: pictures still count, usage is refused with a warning.
    test::LogRecords warnings(log::Level::warn);
    // Moves the suffix from 1 to 2. Without a user there is no image address, so imageChanged does
    // not follow.
    cache->onPicturesRefreshed();
    EXPECT_EQ(order.take(), "userImageSuffixChanged");
    cache->newProbeUsage("P1");
    cache->removeRecentLiveCall("ana");
    // A wrapper without a needle is dropped before the check for a user, so it adds no third
    // warning.
    cache->newNeedleUsage(NeedleWrapper());
    EXPECT_EQ(order.take(), "");
    ASSERT_EQ(warnings.texts().size(), 2u);
    EXPECT_EQ(warnings.texts()[0].rfind(
                  "Attempt to add usage when user not logged in: probe serial P1, date/time ", 0),
              0u);
    EXPECT_EQ(warnings.texts()[1],
              "Attempt to remove usage when user not logged in: recent Live call recipient ana");

    // The next sign-in shows the current suffix.
    cache->changedUser(host, token, user(42), nullptr);
    EXPECT_EQ(cache->image(), QUrl("image://UserPicture/user/42/2"));
}

TEST_F(SettingsCache, AnotherUsersSignInForgetsTheListsBeforeAnnouncingTheUser) {
    const auto cache = start();
    // One default entry makes a list that is not null. The pointer is kept so that a later check
    // can tell whether the cache still holds this very object.
    const auto servers = std::make_shared<const std::vector<cloud::DicomServer>>(1);
    const auto fill = [&] {
        cache->reviewersRefresh(reviewers({5}));
        cache->dicomServersRefresh(servers);
        cache->annotationBundlesRefresh(
            std::make_shared<const std::vector<cloud::AnnotationBundle>>());
        cache->protocolsRefresh(protocols());
    };
    cache->changedUser(host, token, user(42), probes());
    fill();
    Recorder order(*cache);

    // The same user again (a new token) keeps them.
    cache->changedUser(host, "second-token", user(42), probes());
    // A new token for the same id changes the sign-in state alone. The lists are tied to the user
    // and not to the token.
    EXPECT_EQ(order.take(), "signedInChanged");
    EXPECT_EQ(cache->dicomServers().get(), servers);

    // Another user never sees the last one's lists, not even while their own are asked for.
    std::vector<bool> serversAtUser;
    QObject context;
    QObject::connect(cache.get(), &UserSettingsCache::newUserInfo, &context,
                     [&] { serversAtUser.push_back(bool(cache->dicomServers().get())); });
    cache->changedUser(host, "other-token", user(43, "bo@example.org"), probes());
    // The lists are cleared ahead of every signal about the new user, so a handler that requests
    // new lists cannot have its answer wiped afterwards. The probes are equal and so are not
    // announced.
    EXPECT_EQ(order.take(), "newReviewers newDicomServers newAnnotationBundles signedInChanged "
                            "newUserInfo emailChanged nameChanged newUserInfo newUser "
                            "patientDirChanged imageChanged");
    // Two entries, because newUserInfo is emitted twice in a sign-in. At both moments the servers
    // are already null.
    EXPECT_EQ(serversAtUser, (std::vector<bool>{false, false}))
        << "the last user's servers were held at the announcement";
    EXPECT_FALSE(cache->reviewers().get());
    EXPECT_FALSE(cache->annotationBundles().get());
    EXPECT_EQ(*cache->protocols().get(), *protocols()) << "protocols stay, as at a sign-out";
    for (const char* key : {"reviewers", "dicom_servers", "annotation_bundles"}) {
        EXPECT_EQ(stored(key), "NULL") << key;
    }
}

TEST_F(SettingsCache, UsageIsPublishedAndStoredOnlyWhenItChanges) {
    auto cache = start();
    cache->changedUser(host, token, user(42), nullptr);
    Recorder order(*cache);
    auto needle = std::make_shared<workflow::Needle>();
    needle->needle = NeedleType::murela12;
    cache->newNeedleUsage(NeedleWrapper(needle));
    cache->applicationLoaded("abdomen", QUuid("{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"),
                             ProbeRef("C3", "P1", boost::none));
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        cache->addRecentLiveCall(name);
    }
    // Eight signals: one for the needle, one for the loaded application and six for the calls.
    EXPECT_EQ(order.take(), "newUserSettings newUserSettings newUserSettings newUserSettings "
                            "newUserSettings newUserSettings newUserSettings newUserSettings");
    cache->removeRecentLiveCall("absent");
    cache->addRecentLiveCall("");
    // The record had no live settings yet, so even false creates them and counts as a change.
    // Repeating the call finds an equal value and stays silent.
    cache->setLiveHipaaWarningAccepted(false);
    EXPECT_EQ(order.take(), "newUserSettings") << "only the new live settings";
    cache->setLiveHipaaWarningAccepted(false);
    EXPECT_EQ(order.take(), "");

    const user::Settings& held = *cache->userSettings().get();
    // Six names were added, but the list stops at five entries.
    EXPECT_EQ(held.recentLiveCalls.size(), 5u);
    // A value of false is left out of the JSON, so the live settings are stored as an empty object
    // and not as NULL.
    EXPECT_EQ(stored("42", "settings", "live_settings"), "{}");
    EXPECT_NE(stored("42", "settings", "needle_usage").find(R"("needle type":"murela12")"),
              std::string::npos);
    EXPECT_NE(stored("42", "settings", "workflow_usage").find(R"("probe model":"C3")"),
              std::string::npos);
    // A restart reads back what was stored.
    const user::Settings copy = held;
    // The old cache must be closed first. A plain assignment would run start() while the old one
    // still had the database open.
    cache.reset();
    cache = start();
    EXPECT_EQ(*cache->userSettings().get(), copy);
}

} // namespace
} // namespace qov
