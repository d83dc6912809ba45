/*
 * Moves whole picture lists between SQL tables and shared, immutable vectors. It keeps no state:
 * the caller passes an open handle, and each function that changes tables does its work inside one
 * transaction whose commit is the last step. An exception on the way therefore skips the commit,
 * and the caller learns of the failure from that exception.
 */
#include "gui/userpicturecache/PictureTables.h"

#include "core/metaqt/SqlRow.h"

#include <QSqlQuery>

#include <stdexcept>
#include <vector>

namespace qov::pictures {

namespace {

// Turns a closed or default-constructed handle into one clear error before any statement is built.
void requireOpen(const QSqlDatabase& database) {
    if (!database.isOpen()) {
        throw std::runtime_error("Database is not open");
    }
}

void emptyTable(QSqlDatabase& database, const QString& table) {
    QSqlQuery query(database);
    // Placeholders bind values and not names, so the table name has to be put into the text as a
    // quoted identifier.
    const QString statement =
        QStringLiteral("DELETE FROM %1").arg(sql::quoteIdentifier(database, table));
    sql::prepare(query, statement);
    sql::exec(query, statement);
}

} // namespace

void createTables(QSqlDatabase& database, const QStringList& tables) {
    sql::Transaction transaction(database);
    for (const QString& table : tables) {
        try {
            sql::createTable<cloud::UserPicture>(database, table);
        } catch (const std::exception& e) {
            // Adds the table's name to the reason. The throw leaves before the commit, which
            // covers the whole loop.
            throw std::runtime_error("Failed to create table '" + table.toStdString() +
                                     "': " + e.what());
        }
    }
    transaction.commit();
}

cloud::UserPicturesPtr readTable(QSqlDatabase& database, const QString& table) {
    requireOpen(database);
    std::vector<std::int32_t> ids;
    for (const QVariant& value : sql::selectIds(database, table)) {
        bool ok = false;
        const int id = value.toInt(&ok);
        if (ok) {
            ids.push_back(id);
        }
    }
    std::vector<cloud::UserPicture> list;
    list.reserve(ids.size());
    for (const std::int32_t id : ids) {
        // A row that cannot be read throws out of the loop, so the caller gets the full list or
        // none.
        list.push_back(sql::readRow<cloud::UserPicture>(database, table, id));
    }
    return std::make_shared<const std::vector<cloud::UserPicture>>(std::move(list));
}

void writeTable(QSqlDatabase& database, const QString& table, const cloud::UserPicturesPtr& list) {
    requireOpen(database);
    sql::Transaction transaction(database);
    // The delete shares the transaction with the inserts, so a refused insert also brings the old
    // rows back.
    emptyTable(database, table);
    if (list) {
        for (const cloud::UserPicture& picture : *list) {
            sql::writeRow(picture, database, table);
        }
    }
    transaction.commit();
}

void clearTables(QSqlDatabase& database, const QStringList& tables) {
    requireOpen(database);
    sql::Transaction transaction(database);
    for (const QString& table : tables) {
        emptyTable(database, table);
    }
    transaction.commit();
}

} // namespace qov::pictures
