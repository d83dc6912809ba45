/*
 * Keeps two kinds of record per institution, one table each, and queues every database task on a
 * one-thread pool. Updates and clears return at once and report failures to the log alone; the two
 * reads wait for the worker's answer and so see the updates the same thread queued before them.
 * The constructor queues open() first and the destructor queues the closing last, with the other
 * tasks in between. Tasks hold a raw Impl pointer, which stays valid because the pool drains while
 * Impl is being destroyed.
 */
#include "gui/dicom/InstitutionLocal.h"

#include "core/log/Log.h"
#include "core/metaqt/SqlRow.h"
#include "core/thread/AsyncResult.h"
#include "core/thread/ThreadPool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QSqlDatabase>

#include <functional>
#include <future>
#include <string>

namespace qov {

namespace {

const QString connectionName = QStringLiteral("institution");
const QString reviewersTable = QStringLiteral("reviewers");
const QString serversTable = QStringLiteral("dicom_servers");

void logFailure(const std::string& message, const std::exception& error) {
    QOV_LOG(error) << message << ": " << error.what();
}

} // namespace

struct InstitutionLocal::Impl {
    // Declared before the pool, so that the pool drains and joins before it goes.
    QSqlDatabase database;
    // A QSqlDatabase connection may be used only from the thread that created it, hence a single
    // worker, which also runs tasks in the order they were posted.
    ThreadPool pool{1};

    void post(std::function<void()> task) { boost::asio::post(pool.context(), std::move(task)); }

    void open(const QString& path) {
        try {
            // If this throws, database stays a default, closed connection: requireOpen() then
            // fails each later read or change, which logs the failure, and reads return empty
            // maps.
            database = sql::openDatabase(connectionName, path);
            sql::Transaction transaction(database);
            prepare<exam::ShareChoices>(reviewersTable);
            prepare<dicom::ServerHistory>(serversTable);
            transaction.commit();
        } catch (const std::exception& e) {
            logFailure("Failed to open the institution store at " + path.toStdString(), e);
        }
    }

    template <class T>
    void prepare(const QString& table) {
        try {
            sql::createTable<T>(database, table);
        } catch (const std::exception& e) {
            // Adds the table's name and passes the failure on to open(), which then skips its
            // commit.
            throw std::runtime_error("Failed to create table type " + table.toStdString() + ": " +
                                     e.what());
        }
    }

    void requireOpen() const {
        if (!database.isOpen()) {
            throw std::runtime_error("Database is not open");
        }
    }

    /// One transaction around `change`; any failure is logged and rolled back.
    void change(const std::string& failure, const std::function<void()>& change) {
        try {
            requireOpen();
            sql::Transaction transaction(database);
            // Calls the parameter, which hides the method of the same name; a throw from it skips
            // the commit.
            change();
            transaction.commit();
        } catch (const std::exception& e) {
            logFailure(failure, e);
        }
    }

    template <class T>
    std::map<int, T> readMap(const QString& table) {
        // The task refers to this local promise; get() below keeps the frame alive until the value
        // is set.
        std::promise<std::map<int, T>> promise;
        auto result = std::make_shared<AsyncResult<void(std::map<int, T>)>>(
            [&promise](std::map<int, T> map) { promise.set_value(std::move(map)); });
        post([this, result, table] {
            std::map<int, T> map;
            try {
                requireOpen();
                std::vector<int> ids;
                for (const QVariant& value : sql::selectIds(database, table)) {
                    bool ok = false;
                    const int id = value.toInt(&ok);
                    // An id that is no integer, such as "abc", is skipped here; toInt() alone
                    // would turn it into 0.
                    if (ok) {
                        ids.push_back(id);
                    }
                }
                for (const int id : ids) {
                    // A damaged row is left out; the others are still read.
                    try {
                        // Since C++17 the right side of an assignment is evaluated first, so a
                        // readRow that throws leaves no empty entry under this id.
                        map[id] = sql::readRow<T>(database, table, id);
                    } catch (const std::exception& e) {
                        logFailure("Failed to load recent " + table.toStdString() +
                                       " of institution " + std::to_string(id),
                                   e);
                    }
                }
            } catch (const std::exception& e) {
                // A failure must still be answered, here with an empty map, or the caller would
                // stay blocked in get().
                logFailure("Failed to load recent " + table.toStdString(), e);
                (*result)(std::map<int, T>());
                return;
            }
            (*result)(std::move(map));
        });
        return promise.get_future().get();
    }
};

InstitutionLocal::InstitutionLocal(const QDir& directory, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    registerTypes();
    // Creates the directory itself with any missing parents; SQLite creates a missing file but not
    // its directory.
    directory.mkpath(QStringLiteral("."));
    const QString path = directory.absoluteFilePath(QStringLiteral("institution.sqlite3"));
    impl_->post([impl = impl_.get(), path] { impl->open(path); });
}

InstitutionLocal::~InstitutionLocal() {
    // The connection is closed and released on the thread that opened it.
    impl_->post([impl = impl_.get()] {
        impl->database.close();
        // removeDatabase() expects that no QSqlDatabase object still uses the connection, so the
        // member is replaced by an empty one first.
        impl->database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    });
}

void InstitutionLocal::registerTypes() {
    // The static initialiser runs the registration once per process, however many objects are
    // made.
    static const bool registered = [] {
        qRegisterMetaType<exam::ShareChoices>("exam::ShareChoices");
        qRegisterMetaType<dicom::ServerHistory>("dicom::ServerHistory");
        qRegisterMetaType<std::int32_t>("std::int32_t");
        return true;
    }();
    (void)registered;
}

std::map<int, exam::ShareChoices> InstitutionLocal::recentReviewers() {
    return impl_->readMap<exam::ShareChoices>(reviewersTable);
}

std::map<int, dicom::ServerHistory> InstitutionLocal::recentDicomServers() {
    return impl_->readMap<dicom::ServerHistory>(serversTable);
}

void InstitutionLocal::clearReviewers(std::int32_t institutionID) {
    impl_->post([impl = impl_.get(), institutionID] {
        impl->change("Failed to remove reviewers for institution " + std::to_string(institutionID),
                     [&] { sql::deleteRow(impl->database, reviewersTable, institutionID); });
    });
}

void InstitutionLocal::updateReviewers(std::int32_t institutionID, exam::ShareChoices choices) {
    // The task owns its choices, so the later write does not depend on the caller's object.
    impl_->post([impl = impl_.get(), institutionID, choices = std::move(choices)] {
        impl->change(
            "Failed to update reviewers for institution " + std::to_string(institutionID),
            [&] { sql::insertOrReplace(choices, impl->database, reviewersTable, institutionID); });
    });
}

void InstitutionLocal::clearDicomServers(std::int32_t institutionID) {
    impl_->post([impl = impl_.get(), institutionID] {
        impl->change("Failed to remove DICOM servers for institution " +
                         std::to_string(institutionID),
                     [&] { sql::deleteRow(impl->database, serversTable, institutionID); });
    });
}

// Each institution has one row: a second update for institution 7 replaces the first instead of
// adding to it.
void InstitutionLocal::upateDicomServers(std::int32_t institutionID, dicom::ServerHistory choices) {
    impl_->post([impl = impl_.get(), institutionID, choices = std::move(choices)] {
        impl->change(
            "Failed to update DICOM servers for institution " + std::to_string(institutionID),
            [&] { sql::insertOrReplace(choices, impl->database, serversTable, institutionID); });
    });
}

} // namespace qov

#include "moc_InstitutionLocal.cpp"
