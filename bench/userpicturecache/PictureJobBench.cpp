// What a picture cache job costs: one table of 200 pictures of 50 KB rewritten by the
// cache's write job, beside the same rows written by 200 bare INSERTs of one prepared
// statement in one transaction. The ratio should stay within 1.2.
#include "bench/support/BenchApplication.h"
#include "core/metaqt/Sql.h"
#include "gui/userpicturecache/PictureTables.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

using qov::bench::application;

constexpr int pictureCount = 200;
constexpr int pictureSize = 50 * 1024;

qov::cloud::UserPicturesPtr makePictures() {
    std::vector<qov::cloud::UserPicture> list;
    for (int i = 0; i < pictureCount; ++i) {
        list.emplace_back(i, QByteArray(pictureSize, static_cast<char>('a' + i % 26)));
    }
    return std::make_shared<const std::vector<qov::cloud::UserPicture>>(std::move(list));
}

/// A fresh database with the picture table, closed when done.
struct Database {
    QTemporaryDir dir;
    QSqlDatabase db;

    explicit Database(const QString& name) {
        application();
        db = qov::sql::openDatabase(name, dir.filePath(QStringLiteral("bench.sqlite3")));
        qov::pictures::createTables(db, {QStringLiteral("pictures")});
    }
    ~Database() {
        const QString name = db.connectionName();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

void pictureJob(benchmark::State& state) {
    Database database(QStringLiteral("job"));
    const auto pictures = makePictures();
    for (auto _ : state) {
        qov::pictures::writeTable(database.db, QStringLiteral("pictures"), pictures);
    }
}
BENCHMARK(pictureJob)->Unit(benchmark::kMillisecond)->UseRealTime();

void bareInserts(benchmark::State& state) {
    Database database(QStringLiteral("bare"));
    const auto pictures = makePictures();
    for (auto _ : state) {
        QSqlDatabase& db = database.db;
        if (!db.transaction()) {
            throw std::runtime_error("no transaction");
        }
        QSqlQuery wipe(db);
        wipe.exec(QStringLiteral("DELETE FROM pictures"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO pictures (id, pictureData) VALUES (?, ?)"));
        for (const auto& picture : *pictures) {
            insert.bindValue(0, picture.id);
            insert.bindValue(1, picture.pictureData);
            if (!insert.exec()) {
                throw std::runtime_error("insert failed");
            }
        }
        db.commit();
    }
}
BENCHMARK(bareInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
