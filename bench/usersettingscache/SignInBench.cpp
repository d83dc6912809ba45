// What storing a sign-in costs: `changedUser` with a user of 20 institutions followed by a
// list of 500 reviewers, alternating between two users so that every part changes, beside
// the least the same work needs: the compact JSON of the user and of the list and one bare
// INSERT of each into the same table. The ratio should stay within 2.
#include "bench/support/BenchApplication.h"
#include "core/metaqt/Sql.h"
#include "gui/secrets/MemoryStore.h"
#include "gui/usersettingscache/UserSettingsCache.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <array>
#include <stdexcept>

namespace {

using namespace qov;

using qov::bench::application;

// The same id gives an equal record on each call. The id shows only in the user's own id, the
// email and the institution ids; names, logos and places are the same for both users.
cloud::UserPtr makeUser(std::int32_t id) {
    cloud::UserInfo user;
    user.id = id;
    user.email = QStringLiteral("user%1@example.org").arg(id);
    user.first_name = QStringLiteral("First");
    user.last_name = QStringLiteral("Last");
    for (int i = 0; i < 20; ++i) {
        cloud::InstitutionInfo institution;
        // Blocks of 100 keep the two users' institutions apart: user 42 gets 4200 to 4219 and user
        // 43 gets 4300 to 4319. More than 100 per user would make the ranges overlap.
        institution.id = id * 100 + i;
        institution.name = QStringLiteral("Institution %1").arg(i);
        institution.logo = QStringLiteral("https://cloud.invalid/logo/%1.png").arg(i);
        institution.attributes = {QStringLiteral("a"), QStringLiteral("b")};
        institution.city = QStringLiteral("City");
        institution.country = QStringLiteral("Country");
        institution.mandatory_fields = {QStringLiteral("patient_id")};
        institution.purge_interval_sec = 86400;
        user.institutionroles.push_back(institution);
    }
    return std::make_shared<const cloud::UserInfo>(user);
}

// The ids run from offset to offset + 499, so 1000 and 5000 give lists with no id in common. Every
// third entry, from the first on, is a group: 167 groups and 333 users.
cloud::ReviewersPtr makeReviewers(std::int32_t offset) {
    std::vector<cloud::Reviewer> list;
    for (int i = 0; i < 500; ++i) {
        list.push_back({offset + i, QStringLiteral("Reviewer %1").arg(i), i % 20,
                        i % 3 ? cloud::ReviewerType::user : cloud::ReviewerType::group});
    }
    return std::make_shared<const std::vector<cloud::Reviewer>>(list);
}

// Built before the timed loops, so that making the records is not measured. One index picks a
// user, its reviewers and its token together.
struct Data {
    std::array<cloud::UserPtr, 2> users{makeUser(42), makeUser(43)};
    std::array<cloud::ReviewersPtr, 2> reviewers{makeReviewers(1000), makeReviewers(5000)};
    std::array<QByteArray, 2> tokens{"token-a", "token-b"};
};

void changedUser(benchmark::State& state) {
    application();
    // Declared before the cache, so that it is destroyed after it and the directory outlasts the
    // cache's use of it.
    QTemporaryDir dir;
    const Data data;
    UserSettingsCache cache(QDir(dir.path()), std::make_shared<secrets::MemoryStore>());
    const QUrl host(QStringLiteral("https://cloud.invalid/"));
    // Each user has a settings row, as after the first use.
    for (std::size_t i = 0; i < 2; ++i) {
        cache.changedUser(host, data.tokens[i], data.users[i], nullptr);
        cache.newProbeUsage(QStringLiteral("P1"));
    }
    // The loop above ends on user 1, so starting at 0 makes the first timed call a change of user
    // too.
    std::size_t next = 0;
    for (auto _ : state) {
        cache.changedUser(host, data.tokens[next], data.users[next], nullptr);
        cache.reviewersRefresh(data.reviewers[next]);
        next = 1 - next;
    }
}
BENCHMARK(changedUser)->Unit(benchmark::kMillisecond)->UseRealTime();

void jsonAndBareInserts(benchmark::State& state) {
    application();
    QTemporaryDir dir;
    const Data data;
    // The inner block destroys the query and the database handle before removeDatabase, which Qt
    // requires to have no user of the connection left.
    const QString name = QStringLiteral("bare");
    {
        QSqlDatabase db = sql::openDatabase(name, dir.filePath(QStringLiteral("bare.sqlite3")));
        sql::createOrMigrateTable(db, QStringLiteral("key_value"),
                                  {{QStringLiteral("id"), sql::ColumnType::Text, true, true},
                                   {QStringLiteral("value"), sql::ColumnType::Blob}});
        QSqlQuery insert(db);
        // Prepared once, so parsing the SQL is not timed. REPLACE lets each later put overwrite
        // its key's row, and the table stays at two rows.
        insert.prepare(
            QStringLiteral("INSERT OR REPLACE INTO key_value (id, value) VALUES (?, ?)"));
        const auto put = [&](const char* key, const QByteArray& bytes) {
            insert.bindValue(0, QString::fromLatin1(key));
            insert.bindValue(1, bytes);
            if (!insert.exec()) {
                throw std::runtime_error("insert failed");
            }
        };
        std::size_t next = 0;
        for (auto _ : state) {
            // The conversion to JSON stays inside the loop, since it is part of the work being
            // compared.
            put("user_info",
                QJsonDocument(cloud::toJson(*data.users[next])).toJson(QJsonDocument::Compact));
            put("reviewers",
                QJsonDocument(cloud::toJson(*data.reviewers[next])).toJson(QJsonDocument::Compact));
            next = 1 - next;
        }
        db.close();
    }
    // Frees the name, as the library may call this function several times while it settles the
    // iteration count.
    QSqlDatabase::removeDatabase(name);
}
BENCHMARK(jsonAndBareInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
