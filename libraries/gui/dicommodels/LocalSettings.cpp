/*
 * Holds the list of servers on the owner's side and mirrors it to a database through jobs on a
 * single worker. The first job opens the database and reads the rows; its result comes back
 * through the function queue and turns the list from null to usable. From then on an add or a
 * removal posts its database job and publishes a new list at once, without waiting for the result.
 * A failed write is reported back the same way, and the server is then taken out of the list
 * again.
 */
#include "gui/dicommodels/LocalSettings.h"

#include "core/log/Log.h"
#include "core/metaqt/SqlRow.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/dicommodels/AeTitle.h"
#include "gui/dicommodels/LocalDicomServer.h"
#include "gui/screenmodels/AppNotification.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <QCoreApplication>
#include <QSqlDatabase>

#include <algorithm>
#include <vector>

namespace qov::model {

namespace {

const QString connectionName = QStringLiteral("local_settings");
const QString table = QStringLiteral("servers");

} // namespace

// The worker's side of the class. Jobs reach it by plain pointer, and apart from the pool its
// members are used only inside jobs, which is why they need no lock.
struct LocalSettings::Impl {
    // Declared before the pool, so that the pool drains and joins before it goes.
    QSqlDatabase database;
    /// No file was given: the servers are kept in memory only, by choice.
    bool inMemory = false;
    // One thread keeps the jobs in the order they were posted: opening comes before any write, and
    // a delete before a later insert. Qt also requires a connection to be used on the thread that
    // created it.
    ThreadPool pool{1};

    void post(std::function<void()> job) { boost::asio::post(pool.context(), std::move(job)); }

    void openDB(const QString& path) {
        inMemory = path.isEmpty();
        if (inMemory) {
            return;
        }
        // If opening throws, `database` stays a closed default handle while inMemory is false.
        // Reading then gives an empty list, and later adds are reported as not saved.
        try {
            database = sql::openDatabase(connectionName, path);
            sql::Transaction transaction(database);
            sql::createTable<LocalDicomServer>(database, table);
            transaction.commit();
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to initialize database: " << e.what();
        }
    }

    /// The lowest id of the stored rows that could not be read (0 without such rows).
    std::int32_t lowestUnreadId = 0;

    // Reads row by row, so that an unreadable row costs only itself and the other servers still
    // load. Without an open database the result is empty, which is also the normal result in
    // memory-only mode.
    std::vector<cloud::DicomServer> readTable() {
        std::vector<cloud::DicomServer> servers;
        if (!database.isOpen()) {
            return servers;
        }
        QVariantList ids;
        try {
            ids = sql::selectIds(database, table);
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to get IDs from table '" << table.toStdString()
                           << "': " << e.what();
            return servers;
        }
        for (const QVariant& id : ids) {
            try {
                servers.push_back(toServer(sql::readRow<LocalDicomServer>(database, table, id)));
            } catch (const std::runtime_error& e) {
                QOV_LOG(error) << "Failed to load item with ID " << id.toInt() << " from table '"
                               << table.toStdString() << "': " << e.what();
                // If -1 and -2 load but -3 fails, this becomes -3, and the next add takes -4
                // instead of overwriting the unread row.
                lowestUnreadId = std::min(lowestUnreadId, id.toInt());
            }
        }
        return servers;
    }
};

LocalSettings::LocalSettings(std::function<bool(QString, QString)> confirm,
                             const std::shared_ptr<FunctionQueue>& queue, const QString& path,
                             QObject* parent)
    : QObject(parent), confirm_(std::move(confirm)), queue_(queue), impl_(std::make_unique<Impl>()),
      servers_(this, &LocalSettings::newDicomServers, cloud::DicomServersPtr()) {
    cloud::registerCloudTypes();
    registerNotificationType();
    const WeakFunctionPost deliver(std::weak_ptr<const FunctionQueue>(queue), this,
                                   &LocalSettings::onStoredServers);
    // Posted first, so that later jobs find the database already opened. The delivered list is
    // never null, even when the path is empty or reading failed, so the wait for it ends in those
    // cases too.
    impl_->post([impl = impl_.get(), path, deliver] {
        impl->openDB(path);
        auto servers = std::make_shared<const std::vector<cloud::DicomServer>>(impl->readTable());
        deliver(cloud::DicomServersPtr(std::move(servers)), impl->lowestUnreadId);
    });
}

LocalSettings::~LocalSettings() {
    // The connection is closed and released on the thread that opened it.
    impl_->post([impl = impl_.get()] {
        // Asked before the handle is replaced, because an empty handle no longer tells whether a
        // connection was registered.
        const bool registered = impl->database.isValid();
        impl->database.close();
        // removeDatabase expects that no handle to the connection is left, so the member gives up
        // its own first.
        impl->database = QSqlDatabase();
        if (registered) {
            QSqlDatabase::removeDatabase(connectionName);
        }
    });
}

// Both the unread id and the list must be set before the waiting adds run: addServer derives the
// new id from them and would put the server back in the queue while the list is null. With -1 and
// -2 stored, two waiting adds become -3 and -4.
void LocalSettings::onStoredServers(cloud::DicomServersPtr stored, std::int32_t lowestUnreadId) {
    lowestUnreadId_ = lowestUnreadId;
    servers_.set(std::move(stored));
    // Adds made before the stored list arrived take their ids beside the stored servers.
    std::vector<cloud::DicomServer> pending;
    pending.swap(pendingAdds_);
    for (auto& server : pending) {
        addServer(std::move(server));
    }
}

// The id 0 here and in the worklist variant is a placeholder that addServer replaces. A worklist
// server gets an image size of 0 by 0, which is a set value and not an absent one.
void LocalSettings::addDicomStorageServer(int institution, QString ip, QString port,
                                          QString aeTitle, int imageWidth, int imageHeight,
                                          QString scuAETitle) {
    addServer({0, institution, std::move(ip), std::move(port), std::move(aeTitle), imageWidth,
               imageHeight, QStringLiteral("storage"), std::move(scuAETitle)});
}

void LocalSettings::addDicomWorklistServer(int institution, QString ip, QString port,
                                           QString scpAETitle, QString scuAETitle) {
    addServer({0, institution, std::move(ip), std::move(port), std::move(scpAETitle), 0, 0,
               QStringLiteral("worklist"), std::move(scuAETitle)});
}

// The titles are checked before the list is looked at, so a bad title is refused at once even
// while the stored servers are still awaited. A deferred server passes through here a second time
// and gets its id then.
void LocalSettings::addServer(cloud::DicomServer server) {
    // A title that cannot travel would fail every later association: refuse it here. An
    // empty own title is unset: the default one is used then.
    std::vector<QString> titles{server.application_entity};
    if (server.application_entity_scu && !server.application_entity_scu->isEmpty()) {
        titles.push_back(*server.application_entity_scu);
    }
    for (const QString& title : titles) {
        if (!dicom::validTitle(title)) {
            QOV_LOG(error) << "Refused to save DICOM server: invalid AE title '"
                           << title.toStdString() << "'";
            emit notify(NotificationType::error,
                        tr("The AE title \"%1\" is not valid: it takes 1 to %2 characters of "
                           "plain ASCII, without a backslash. The DICOM server was not saved.")
                            .arg(title)
                            .arg(dicom::maxTitleLength));
            return;
        }
    }
    // Null means the stored ids are not known yet, so no free id can be chosen.
    if (!servers_.get()) {
        pendingAdds_.push_back(std::move(server));
        return;
    }
    std::vector<cloud::DicomServer> copy = *servers_.get();
    // Below the rows that could not be read too, so that an add never writes over one.
    std::int32_t smallest = lowestUnreadId_;
    for (const auto& s : copy) {
        smallest = std::min(smallest, s.id);
    }
    // The search starts at 0 or below, so the result is negative. An empty list gives -1; ids -1
    // and -4 with an unread row -6 give -7. The id of a removed lowest server can be given out
    // again, which works because its delete was posted earlier.
    server.id = smallest - 1;
    const WeakFunctionPost refused(queue_, this, &LocalSettings::onSaveFailed);
    // The job takes its own copy of the row and leaves the list alone. A failure travels back
    // through `refused`, which holds the queue weakly.
    impl_->post([impl = impl_.get(), row = toRow(server), refused] {
        if (!impl->database.isOpen()) {
            // Kept in memory only, it would be gone at the next start.
            if (!impl->inMemory) {
                refused(row.id, row.application_entity);
            }
            return;
        }
        try {
            sql::insertOrReplace(row, impl->database, table, QVariant());
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to write item in table '" << table.toStdString()
                           << "': " << e.what();
            refused(row.id, row.application_entity);
        }
    });
    // Published lists are shared and const, so a change goes into a copy under a new pointer, and
    // readers of the old list keep a stable one.
    copy.push_back(std::move(server));
    servers_.set(std::make_shared<const std::vector<cloud::DicomServer>>(std::move(copy)));
}

void LocalSettings::onSaveFailed(std::int32_t id, QString aeTitle) {
    if (const cloud::DicomServersPtr current = servers_.get()) {
        std::vector<cloud::DicomServer> copy = *current;
        const auto saved = std::remove_if(copy.begin(), copy.end(),
                                          [id](const cloud::DicomServer& s) { return s.id == id; });
        // If the server has been removed in the meantime, no new list is published, but the error
        // is still shown.
        if (saved != copy.end()) {
            copy.erase(saved, copy.end());
            servers_.set(std::make_shared<const std::vector<cloud::DicomServer>>(std::move(copy)));
        }
    }
    emit notify(NotificationType::error,
                tr("The DICOM server \"%1\" could not be saved.").arg(aeTitle));
}

void LocalSettings::removeServer(int id, bool confirmWithUser) {
    const cloud::DicomServersPtr current = servers_.get();
    if (!current) {
        return;
    }
    const auto has = [id](const cloud::DicomServer& s) { return s.id == id; };
    // Checked before the question, so that the user is not asked about an unknown id. It also
    // guarantees that find_if below finds an element to erase.
    if (std::none_of(current->begin(), current->end(), has)) {
        return;
    }
    // Without a confirm function the removal goes ahead unasked.
    if (confirmWithUser && confirm_ &&
        !confirm_(QCoreApplication::translate("AskUser",
                                              "Are you sure you want to remove a DICOM server?"),
                  QString())) {
        return;
    }
    std::vector<cloud::DicomServer> copy = *current;
    copy.erase(std::find_if(copy.begin(), copy.end(), has));
    impl_->post([impl = impl_.get(), id] {
        if (!impl->database.isOpen()) {
            return;
        }
        try {
            sql::deleteRow(impl->database, table, QVariant(id));
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to delete item with ID " << id << " from table '"
                           << table.toStdString() << "': " << e.what();
        }
    });
    servers_.set(std::make_shared<const std::vector<cloud::DicomServer>>(std::move(copy)));
}

} // namespace qov::model

#include "moc_LocalSettings.cpp"
