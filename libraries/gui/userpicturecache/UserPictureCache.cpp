/*
 * Keeps two picture lists in memory, publishes every change and mirrors it into the database
 * through jobs on a single worker thread. Slot calls go through Impl::apply, which computes the
 * next lists, signals them and queues the write. Until the stored lists arrive in loaded(), calls
 * are also recorded in order and later replayed onto those lists, by loaded() or by a job that the
 * destructor queues. The database handle is worked with in jobs only, while the properties, the
 * recorded calls and the load flag belong to the cache's thread.
 */
#include "gui/userpicturecache/UserPictureCache.h"

#include "core/log/Log.h"
#include "core/metaqt/Sql.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/userpicturecache/PictureTables.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qov {

namespace {

using cloud::UserPicture;
using cloud::UserPicturesPtr;

const QString connectionName = QStringLiteral("user_pictures");
const QString usersTable = QStringLiteral("pictures");
const QString institutionsTable = QStringLiteral("institutions");

/// A slot call, kept until the stored lists have been loaded and replayed onto them.
struct Call {
    enum class Kind { users, institutions, clear };
    Kind kind = Kind::clear;
    std::vector<UserPicture> pictures;
};

// One snapshot of both lists. A null pointer stands for a cleared list and is distinct from an
// empty one for receivers, though both leave a table without rows.
struct Lists {
    UserPicturesPtr users;
    UserPicturesPtr institutions;
};

/// The list with the pictures added, or the same pointer when nothing changes.
UserPicturesPtr merged(const UserPicturesPtr& current, const std::vector<UserPicture>& toAdd) {
    // Works on a copy, because the current vector may be shared with signal receivers and with
    // writes still queued.
    std::vector<UserPicture> list = current ? *current : std::vector<UserPicture>();
    for (const UserPicture& picture : toAdd) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const UserPicture& p) { return p.id == picture.id; });
        if (it == list.end()) {
            // Known ids keep their place in the list. For example, [1:a] with 2:b, 1:x and 2:c
            // added becomes [1:x 2:c]. Empty bytes are ignored here, but an unknown id with empty
            // bytes was appended above.
            list.push_back(picture);
        } else if (!picture.pictureData.isEmpty()) {
            it->pictureData = picture.pictureData;
        }
    }
    // Handing back the same pointer is what lets the caller see that nothing changed. A null list
    // with an empty batch does not stop here: it becomes a new empty list.
    if (current && list == *current) {
        return current;
    }
    return std::make_shared<const std::vector<UserPicture>>(std::move(list));
}

Lists applied(Lists lists, const Call& call) {
    switch (call.kind) {
    case Call::Kind::users:
        lists.users = merged(lists.users, call.pictures);
        break;
    case Call::Kind::institutions:
        lists.institutions = merged(lists.institutions, call.pictures);
        break;
    case Call::Kind::clear:
        lists = Lists();
        break;
    }
    return lists;
}

/// What a table holds for the list: a null list leaves the table empty.
bool sameRows(const UserPicturesPtr& a, const UserPicturesPtr& b) {
    const bool aEmpty = !a || a->empty();
    const bool bEmpty = !b || b->empty();
    // The lists are dereferenced only when both have entries. If either is empty or null, they
    // match only when the other is too.
    return aEmpty || bEmpty ? aEmpty == bEmpty : *a == *b;
}

} // namespace

struct UserPictureCache::Impl {
    Impl(UserPictureCache* owner, std::shared_ptr<FunctionQueue> functionQueue)
        : users(owner, &UserPictureCache::usersChanged, nullptr),
          institutions(owner, &UserPictureCache::institutionsChanged, nullptr),
          queue(std::move(functionQueue)) {}

    // Worker side. The database is declared before the pool, so that the pool runs its
    // queued jobs and joins before the handle goes.
    QSqlDatabase database;
    // A single thread runs the jobs in the order they were posted. Reads, writes and the final
    // close depend on that order.
    ThreadPool pool{1};

    // The cache's thread.
    PropertyQt<UserPicturesPtr> users;
    PropertyQt<UserPicturesPtr> institutions;
    std::shared_ptr<FunctionQueue> queue;
    // Turns true once, in loaded(). While it is false, apply() queues no database work.
    bool loadApplied = false;
    std::vector<Call> early;

    void post(std::function<void()> job) { boost::asio::post(pool.context(), std::move(job)); }

    void initialize(const QDir& directory) {
        try {
            directory.mkpath(QStringLiteral("."));
            // Opened into a local handle and stored in the member only after the tables exist. If
            // either step fails, the member stays closed, and later reads and writes log an error
            // instead of touching the file.
            QSqlDatabase opened = sql::openDatabase(
                connectionName,
                directory.absoluteFilePath(QStringLiteral("user_pictures.sqlite3")));
            pictures::createTables(opened, {usersTable, institutionsTable});
            database = opened;
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to initialize: " << e.what();
        }
    }

    UserPicturesPtr read(const QString& table) {
        try {
            return pictures::readTable(database, table);
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to read table '" << table.toStdString() << "': " << e.what();
            // An empty list rather than null, so that the load still publishes something and a
            // failure in one table does not hold back the other.
            return std::make_shared<const std::vector<UserPicture>>();
        }
    }

    void write(const QString& table, const UserPicturesPtr& list) {
        try {
            pictures::writeTable(database, table, list);
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to write table '" << table.toStdString() << "': " << e.what();
        }
    }

    void queueWrite(const QString& table, UserPicturesPtr list) {
        // The job shares ownership of the list it was given. Later changes swap the pointer on the
        // cache's thread and leave these rows as they are.
        post([this, table, list = std::move(list)] { write(table, list); });
    }

    /// On the worker: writes each table whose rows differ from the stored ones.
    void writeChanged(const Lists& stored, const Lists& lists) {
        if (!sameRows(lists.users, stored.users)) {
            write(usersTable, lists.users);
        }
        if (!sameRows(lists.institutions, stored.institutions)) {
            write(institutionsTable, lists.institutions);
        }
    }

    void queueClear() {
        post([this] {
            try {
                pictures::clearTables(database, {usersTable, institutionsTable});
            } catch (const std::exception& e) {
                QOV_LOG(error) << "Failed to clear tables: " << e.what();
            }
        });
    }

    /// Applies a slot call to the lists (signalling changes) and queues its database work,
    /// or keeps it for the replay while the stored lists have not arrived yet.
    void apply(Call call) {
        const Lists next = applied({users.get(), institutions.get()}, call);
        const bool usersChanged = users.set(next.users);
        const bool institutionsChanged = institutions.set(next.institutions);
        if (!loadApplied) {
            // The call already shows in memory, but writing now would replace the whole table and
            // drop stored rows that are not known here yet.
            early.push_back(std::move(call));
            return;
        }
        if (call.kind == Call::Kind::clear) {
            // A second clear in a row finds both lists null already and queues nothing.
            if (usersChanged || institutionsChanged) {
                queueClear();
            }
        } else if (usersChanged) {
            // A call that is no clear changes at most one list, so one branch is enough.
            queueWrite(usersTable, next.users);
        } else if (institutionsChanged) {
            queueWrite(institutionsTable, next.institutions);
        }
    }
};

UserPictureCache::UserPictureCache(const QDir& directory, std::shared_ptr<FunctionQueue> queue,
                                   QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this, std::move(queue))) {
    cloud::registerCloudTypes();
    // Posted before the read job below, so the tables have been created by the time they are read.
    // The raw pointer stays valid because the pool finishes its jobs while Impl is being
    // destroyed.
    impl_->post([impl = impl_.get(), directory] { impl->initialize(directory); });
    const WeakFunctionPost done(std::weak_ptr<const FunctionQueue>(impl_->queue), this,
                                &UserPictureCache::loaded);
    impl_->post([impl = impl_.get(), done] {
        UserPicturesPtr users = impl->read(usersTable);
        UserPicturesPtr institutions = impl->read(institutionsTable);
        done(std::move(users), std::move(institutions));
    });
}

UserPictureCache::~UserPictureCache() {
    if (!impl_->loadApplied && !impl_->early.empty()) {
        // The load result will not be applied any more: the worker replays the early calls
        // onto the stored lists itself, so that they are not lost.
        impl_->post([impl = impl_.get(), early = std::move(impl_->early)] {
            // Runs after the constructor's jobs and reads the tables afresh. With [1:a 2:b]
            // stored, an early clear followed by institution 7 empties the users' table and leaves
            // only 7 in the other.
            const Lists stored{impl->read(usersTable), impl->read(institutionsTable)};
            Lists lists = stored;
            for (const Call& call : early) {
                lists = applied(std::move(lists), call);
            }
            impl->writeChanged(stored, lists);
        });
    }
    // The connection is closed and released on the thread that opened it, after every job
    // already queued.
    impl_->post([impl = impl_.get()] {
        impl->database.close();
        // Qt wants no handle left on a connection when it is removed, so the member is reset
        // first.
        impl->database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    });
}

void UserPictureCache::loaded(cloud::UserPicturesPtr users, cloud::UserPicturesPtr institutions) {
    Lists lists{users, institutions};
    for (const Call& call : impl_->early) {
        // Replays in call order: stored [1:a 2:b] with early 3:c and 1:A gives [1:A 2:b 3:c].
        lists = applied(std::move(lists), call);
    }
    impl_->early.clear();
    impl_->loadApplied = true;
    impl_->users.set(lists.users);
    impl_->institutions.set(lists.institutions);
    // Compares with the rows as loaded, so a start without early calls writes nothing.
    if (!sameRows(lists.users, users)) {
        impl_->queueWrite(usersTable, lists.users);
    }
    if (!sameRows(lists.institutions, institutions)) {
        impl_->queueWrite(institutionsTable, lists.institutions);
    }
}

void UserPictureCache::addUser(std::int32_t id, QByteArray data) {
    impl_->apply({Call::Kind::users, {UserPicture(id, std::move(data))}});
}

void UserPictureCache::addUsers(cloud::UserPicturesPtr toAdd) {
    if (toAdd) {
        impl_->apply({Call::Kind::users, *toAdd});
    }
}

void UserPictureCache::addInstitutions(cloud::UserPicturesPtr toAdd) {
    if (toAdd) {
        impl_->apply({Call::Kind::institutions, *toAdd});
    }
}

void UserPictureCache::clear() {
    impl_->apply({Call::Kind::clear, {}});
}

} // namespace qov

#include "moc_UserPictureCache.cpp"
