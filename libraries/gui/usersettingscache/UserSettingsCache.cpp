/*
 * Holds the signed-in user's state in memory and mirrors it into a SQLite database, with the token
 * in a separate secret store. Construction opens the database, moves over a token still kept there
 * and fills the properties from the stored rows. After that the public methods forward to Impl,
 * which changes the held value first and writes it second, so a refused write is logged while the
 * new value stays in use. Sign-in, refresh and sign-out share Impl::changedUser, usage updates go
 * through changeSettings and updateSettings, and list refreshes through updateList.
 */
#include "gui/usersettingscache/UserSettingsCache.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/metaqt/DateTimeText.h"
#include "core/metaqt/Sql.h"
#include "core/metaqt/SqlRow.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/secrets/Store.h"
#include "gui/usersettings/SettingsRow.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace qov {

namespace {

// Qt keeps connections in a process-wide registry under this name. Opening, the failure path of
// loadCloudSettings and ~Impl must all use the same one.
const QString connectionName = QStringLiteral("user");
const QString keyValueTable = QStringLiteral("key_value");
const QString tokenSecret = QStringLiteral("current_token");

/// One row of "key_value": the bytes under a key, NULL when empty.
struct KeyValue {
    boost::optional<QByteArray> value;
};

// The pointer is unnamed and never read: it only selects this overload for the row type. The
// description serves creating the table as well as reading and writing its rows.
inline auto qovFields(const KeyValue*) {
    using namespace meta;
    return fields(field("value", &KeyValue::value));
}

std::string text(const QString& value) {
    return value.toStdString();
}

// Used for log lines only, so a time that cannot be turned into text becomes a placeholder instead
// of an exception that would leave the caller.
std::string timeText(const QDateTime& time) {
    try {
        return text(meta::dateTimeToText(time));
    } catch (const std::runtime_error&) {
        return "<invalid>";
    }
}

// Stored bytes that cannot be parsed give an empty list rather than an error. One damaged list
// thus costs only itself, while a damaged user record makes loadCloudSettings give up the whole
// restored state.
template <class R>
std::shared_ptr<const std::vector<R>> storedList(const QByteArray& bytes) {
    try {
        return std::make_shared<const std::vector<R>>(cloud::listFromStored<R>(bytes));
    } catch (const std::runtime_error&) {
        return std::make_shared<const std::vector<R>>();
    }
}

// A null list, which is what a sign-out hands to updateList, counts as 0 in the log.
template <class T>
std::size_t sizeOf(const std::shared_ptr<const std::vector<T>>& list) {
    return list ? list->size() : 0;
}

/// The user as log lines name it: by id only.
std::string userLabel(const cloud::UserPtr& user) {
    return user ? std::to_string(user->id) : std::string("signed out");
}

/// What the constructor found in the database.
struct Loaded {
    cloud::UserPtr user;
    cloud::ProbesPtr probes;
    cloud::ReviewersPtr reviewers;
    cloud::DicomServersPtr dicomServers;
    cloud::AnnotationBundlesPtr annotationBundles;
    cloud::ProtocolsPtr protocols;
};

} // namespace

struct UserSettingsCache::Impl {
    UserSettingsCache* q;
    QDir directory;
    // The handle must be released before its connection is removed from Qt's registry, in ~Impl as
    // well as when opening fails.
    QSqlDatabase database;
    std::shared_ptr<secrets::Store> store;
    /// The held user's settings row exists but could not be read: writing the held record
    /// over it would lose what it holds.
    bool settingsUnreadable = false;
    // Members are initialized in the order they are declared. This one needs `directory`,
    // `database` and `store` above it, and the properties below take their first values from it.
    // `settingsUnreadable` must also stay above `settings`, because loadSettings sets the flag
    // while `settings` is being initialized and a later default would overwrite it.
    Loaded loaded;

    PropertyQt<cloud::UserPtr> userInfo;
    PropertyQt<cloud::ProbesPtr> probes;
    PropertyQt<cloud::ReviewersPtr> reviewers;
    PropertyQt<cloud::DicomServersPtr> dicomServers;
    PropertyQt<cloud::AnnotationBundlesPtr> annotationBundles;
    PropertyQt<cloud::ProtocolsPtr> protocols;
    PropertyQt<UserSettingsPtr> settings;
    PropertyQt<int> userImageSuffix;
    QUrl host;
    QByteArray token;
    // Derived from the user by userPaths, as `patientDir` is; both are empty while nobody is
    // signed in.
    QString userDir;
    QString patientDir;
    QUrl image;

    // Restores the state in two steps: loadCloudSettings opens the database and reads the cloud
    // records within the initializer list, then the body adds the host, the token and the values
    // derived from the user. `q` is only stored and passed on here, since the owner's `impl_` is
    // still null and its accessors would dereference it.
    Impl(UserSettingsCache* owner, const QDir& dir, std::shared_ptr<secrets::Store> secretStore)
        : q(owner), directory(dir), store(std::move(secretStore)), loaded(loadCloudSettings()),
          userInfo(q, &UserSettingsCache::newUserInfo, loaded.user),
          probes(q, &UserSettingsCache::newProbesList, loaded.probes),
          reviewers(q, &UserSettingsCache::newReviewers, loaded.reviewers),
          dicomServers(q, &UserSettingsCache::newDicomServers, loaded.dicomServers),
          annotationBundles(q, &UserSettingsCache::newAnnotationBundles, loaded.annotationBundles),
          protocols(q, &UserSettingsCache::newProtocols, loaded.protocols),
          settings(q, &UserSettingsCache::newUserSettings, loadSettings(loaded.user)),
          userImageSuffix(q, &UserSettingsCache::userImageSuffixChanged, 0) {
        const cloud::UserPtr& user = loaded.user;
        // Counterpart of the fully encoded form that changedUser writes. Without a restored user
        // the stored host is ignored and the default applies.
        host = user ? QUrl::fromEncoded(readKeyValue(QStringLiteral("current_host")),
                                        QUrl::TolerantMode)
                    : QUrl();
        if (host.isEmpty()) {
            host = cloud::defaultCloudUrl();
        }
        // A token is only taken up together with a user, so signedIn() cannot be true after a
        // start that restored nobody.
        token = user ? restoreToken() : QByteArray();
        std::tie(userDir, patientDir) = userPaths(user);
        image = userImageUrl(user, 0);
        // The properties hold their own pointers by now, so this drops the second reference to
        // each record. It has to stay last, because `user` above refers into `loaded`.
        loaded = Loaded();
    }

    ~Impl() {
        // Qt expects no open handle to a connection that is being removed, hence the order: close,
        // drop the handle, then remove the name.
        database.close();
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }

    Loaded loadCloudSettings() {
        // SQLite creates a missing database file but not the folder it lies in.
        directory.mkpath(QStringLiteral("."));
        try {
            database = sql::openDatabase(
                connectionName, directory.absoluteFilePath(QStringLiteral("user.sqlite3")));
            // Local to the try block, so that unwinding ends the transaction before the handler
            // below drops the connection.
            sql::Transaction transaction(database);
            createTable(QStringLiteral("settings"), [&] { user::createSettingsTable(database); });
            createTable(keyValueTable,
                        [&] { sql::createTable<KeyValue>(database, keyValueTable); });
            transaction.commit();
        } catch (...) {
            // No object exists then: its connection must not outlive it.
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            throw;
        }
        // Runs before the user is looked up, so an old token is moved even when no user can be
        // restored. It must also precede restoreToken, which asks the secret store first.
        migrateToken();

        bool isNumber = false;
        const int id =
            QString::fromUtf8(readKeyValue(QStringLiteral("current_user"))).toInt(&isNumber, 10);
        // A sign-out stores an empty value under this key. That reads back as empty text, which is
        // no number, so all the records stay null. The number itself only serves the log line
        // below; the id used elsewhere comes from the user record.
        if (!isNumber) {
            return {};
        }
        try {
            Loaded result;
            // The one record that must be readable: if parsing it throws, the handler returns an
            // empty state and the start continues as signed out.
            result.user = std::make_shared<const cloud::UserInfo>(
                cloud::fromStored<cloud::UserInfo>(readKeyValue(QStringLiteral("user_info"))));
            // The keys here must match those that changedUser and the refresh slots write, or a
            // stored list would not be found at the next start.
            result.probes = storedList<cloud::ProbeInfo>(readKeyValue(QStringLiteral("probes")));
            result.reviewers =
                storedList<cloud::Reviewer>(readKeyValue(QStringLiteral("reviewers")));
            result.dicomServers =
                storedList<cloud::DicomServer>(readKeyValue(QStringLiteral("dicom_servers")));
            result.annotationBundles = storedList<cloud::AnnotationBundle>(
                readKeyValue(QStringLiteral("annotation_bundles")));
            result.protocols =
                storedList<cloud::Protocol>(readKeyValue(QStringLiteral("protocols")));
            return result;
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to load current user " << id << ": " << e.what();
            return {};
        }
    }

    template <class Create>
    static void createTable(const QString& table, Create create) {
        // Adds the table's name to the error and turns any standard exception into the
        // std::runtime_error that the public constructor promises.
        try {
            create();
        } catch (const std::exception& e) {
            throw std::runtime_error("Failed to create table type " + text(table) + ": " +
                                     e.what());
        }
    }

    /// Moves a token that an older version kept in the database into the store; a failed
    /// move leaves the row for the next start.
    void migrateToken() {
        const QByteArray old = readKeyValue(tokenSecret);
        if (old.isEmpty()) {
            return;
        }
        try {
            // The store is written before the row is cleared. If the write throws, the row keeps
            // the only copy; if the clearing throws, both places hold the token and the next start
            // repeats the move.
            store->write(tokenSecret, old);
            writeKeyValue(tokenSecret, QByteArray());
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to move the sign-in token to the secret store: " << e.what();
        }
    }

    // The secret store wins over the database row. An entry that is missing or cannot be read
    // leads to the row, and if that is empty too, the result is an empty token, which means signed
    // out.
    QByteArray restoreToken() {
        try {
            if (const auto stored = store->read(tokenSecret)) {
                return *stored;
            }
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to read the sign-in token: " << e.what();
        }
        // A token whose move failed is still in its row.
        return readKeyValue(tokenSecret);
    }

    // A missing row, a NULL value and a failed read all come back as an empty array, so callers
    // cannot tell them apart and must treat empty as "nothing stored".
    QByteArray readKeyValue(const QString& key) {
        try {
            return sql::readRow<KeyValue>(database, keyValueTable, key)
                .value.value_or(QByteArray());
        } catch (const std::runtime_error&) {
            return {};
        }
    }

    // Empty bytes are stored as NULL, which readKeyValue turns back into an empty array; clearing
    // a key is therefore writing nothing to it. Unlike a failed read, a failed write reaches the
    // caller as an exception.
    void writeKeyValue(const QString& key, const QByteArray& bytes) {
        KeyValue row;
        if (!bytes.isEmpty()) {
            row.value = bytes;
        }
        sql::writeRow(row, database, keyValueTable, key);
    }

    // Returns the user's directory and the exams directory in it. For user 7 under /data that is
    // "/data/7" and "/data/7/exams". Both are only computed here, not created.
    std::pair<QString, QString> userPaths(const cloud::UserPtr& user) const {
        if (!user) {
            return {};
        }
        const QString dir = directory.absoluteFilePath(QString::number(user->id));
        return {dir, QDir(dir).absoluteFilePath(QStringLiteral("exams"))};
    }

    static QUrl userImageUrl(const cloud::UserPtr& user, int suffix) {
        if (!user) {
            return {};
        }
        return QUrl(QStringLiteral("image://UserPicture/user/%1/%2").arg(user->id).arg(suffix));
    }

    // Returns null only without a user; otherwise there is a record, if need be an empty one. The
    // flag is reset first because it describes the row of the user being loaded, not that of the
    // user before.
    UserSettingsPtr loadSettings(const cloud::UserPtr& user) {
        settingsUnreadable = false;
        if (!user) {
            return nullptr;
        }
        try {
            // Column by column: a write of defaults over a column that cannot be read must
            // not take the user's other settings with it.
            return std::make_shared<const user::Settings>(user::readSettingsColumns(
                database, user->id, [&](const QString& column, const std::runtime_error& e) {
                    QOV_LOG(error)
                        << "Settings of user " << user->id << ": column '" << text(column)
                        << "' cannot be read and starts empty: " << e.what();
                }));
        } catch (const std::runtime_error& e) {
            // A missing row means a new user, whose first change may create it. Any other error
            // means there may be a row worth keeping, so the flag stops updateSettings from
            // replacing it with the empty record returned below.
            settingsUnreadable = dynamic_cast<const sql::RowNotFound*>(&e) == nullptr;
            QOV_LOG(info) << "User " << user->id
                          << " is apparently new (no user settings present): " << e.what();
            return std::make_shared<const user::Settings>();
        }
    }

    // Publishes the record first and stores it second. Nothing is written when the property
    // reports no change, and a failed write leaves the new record in use for this session.
    void updateSettings(user::Settings next) {
        if (!settings.set(std::make_shared<const user::Settings>(std::move(next)))) {
            return;
        }
        const cloud::UserPtr& user = userInfo.get();
        if (!user) {
            return;
        }
        if (settingsUnreadable) {
            QOV_LOG(warn) << "Settings of user " << user->id
                          << " are not stored: the stored settings could not be read";
            return;
        }
        try {
            // Takes the record from the property, because `next` has been moved from.
            user::writeSettingsRow(*settings.get(), database, user->id);
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to store user settings: " << e.what();
        }
    }

    /// A copy of the held settings changed by `rule` and handed to updateSettings; false
    /// when nobody is signed in.
    template <class Rule>
    bool changeSettings(Rule rule) {
        if (!settings.get()) {
            return false;
        }
        // The published record is shared and immutable, so the rule works on a copy and readers
        // holding the old pointer keep seeing the old values.
        user::Settings copy = *settings.get();
        rule(copy);
        updateSettings(std::move(copy));
        return true;
    }

    // Like the other usage methods below, hands its rule to changeSettings and only logs when that
    // returns false, so a call made while nobody is signed in changes nothing.
    void updateProbe(const QString& serial, const QDateTime& time) {
        if (!changeSettings([&](user::Settings& s) { user::recordProbeUse(s, serial, time); })) {
            QOV_LOG(warn) << "Attempt to add usage when user not logged in: probe serial "
                          << text(serial) << ", date/time " << timeText(time);
        }
    }

    void updateNeedle(NeedleType type, const QDateTime& time) {
        if (!changeSettings([&](user::Settings& s) { user::recordNeedleUse(s, type, time); })) {
            QOV_LOG(warn) << "Attempt to add usage when user not logged in: needle type "
                          << enums::tryToString(type).value_or("<unknown>") << ", date/time "
                          << timeText(time);
        }
    }

    void upateWorkflow(const QString& application, const QUuid& workflow, const QString& model,
                       const QDateTime& time) {
        if (!changeSettings([&](user::Settings& s) {
                user::recordWorkflowUse(s, application, workflow, model, time);
            })) {
            QOV_LOG(warn) << "Attempt to add usage when user not logged in: application "
                          << text(application) << ", workflow " << text(workflow.toString())
                          << ", probe model " << text(model) << ", date/time " << timeText(time);
        }
    }

    void setLiveHipaaWarningAccepted(bool accepted) {
        if (!changeSettings(
                [&](user::Settings& s) { user::setHipaaWarningAccepted(s, accepted); })) {
            QOV_LOG(warn) << "Attempt to add usage when user not logged in: HIPAA warning accepted "
                          << (accepted ? "1" : "0");
        }
    }

    void addRecentLiveCall(const QString& recipient, const QDateTime& time) {
        if (!changeSettings(
                [&](user::Settings& s) { user::addRecentLiveCall(s, recipient, time); })) {
            QOV_LOG(warn)
                << "Attempt to add usage when user not logged in: recent Live call recipient "
                << text(recipient) << ", date/time " << timeText(time);
        }
    }

    void removeRecentLiveCall(const QString& recipient) {
        if (!changeSettings([&](user::Settings& s) { user::removeRecentLiveCall(s, recipient); })) {
            QOV_LOG(warn)
                << "Attempt to remove usage when user not logged in: recent Live call recipient "
                << text(recipient);
        }
    }

    // Replaces host, token, user and probes in one transaction, then brings the settings, paths
    // and picture in line with the new user. Each part is compared with the held one first, so a
    // repeated call with equal values writes none of them.
    void changedUser(const QUrl& newHost, const QByteArray& newToken, const cloud::UserPtr& newUser,
                     const cloud::ProbesPtr& newProbes) {
        // What is held follows the call whatever the database does: the first write it
        // refuses ends the writing (the transaction is rolled back), the rest is only held.
        boost::optional<std::string> failure;
        std::string failedUser;
        std::unique_ptr<sql::Transaction> transaction;
        // Runs one write unless an earlier one failed. Every database step below goes through it,
        // including opening the transaction and committing it, so a failure anywhere skips all
        // that follow.
        const auto store = [&](const auto& write) {
            if (failure) {
                return;
            }
            try {
                write();
            } catch (const std::runtime_error& e) {
                failure = std::string(e.what());
                // Taken at the moment of failure: before the user property is set below this names
                // the previous user, afterwards the new one.
                failedUser = userLabel(userInfo.get());
            }
        };
        const auto storeKey = [&](const QString& key, const QByteArray& bytes) {
            store([&] { writeKeyValue(key, bytes); });
        };
        // If this fails, `transaction` stays null, but `failure` is set then, so the commit below
        // is skipped and never dereferences it.
        store([&] { transaction = std::make_unique<sql::Transaction>(database); });
        if (newHost != host) {
            host = newHost;
            storeKey(QStringLiteral("current_host"), host.toEncoded(QUrl::FullyEncoded));
        }
        bool tokenChanged = false;
        if (newToken != token) {
            token = newToken;
            tokenChanged = true;
            // Sent for each token change, so replacing one non-empty token by another announces
            // true again. At this point the user record is still the previous one.
            emit q->signedInChanged(!token.isEmpty());
            // The token itself goes to the secret store once the commit has succeeded.
            storeKey(tokenSecret, QByteArray());
        }
        const cloud::UserPtr held = userInfo.get();
        // True when exactly one of the two is null or when the ids differ. From nobody to user 7
        // stores "7", from 7 to nobody stores an empty value, and a refresh of user 7 leaves the
        // key alone.
        if (!held != !newUser || (held && newUser && held->id != newUser->id)) {
            storeKey(QStringLiteral("current_user"),
                     newUser ? QByteArray::number(newUser->id) : QByteArray());
        }
        if (userInfo.set(newUser)) {
            // Both are derived from the record, so they are announced with any change to it, even
            // one that leaves the address and name as they were.
            emit q->emailChanged(q->email());
            emit q->nameChanged(q->name());
            emit q->newUserInfo(newUser);
            storeKey(QStringLiteral("user_info"), cloud::toStored(newUser));
        }
        if (probes.set(newProbes)) {
            storeKey(QStringLiteral("probes"), cloud::toStored(newProbes));
        }
        store([&] { transaction->commit(); });
        if (failure) {
            // Ends the failed transaction now, so that its rollback is over before loadSettings
            // reads the database below.
            transaction.reset();
            QOV_LOG(error) << "Failed to store current user (" << failedUser
                           << ") in database: " << *failure;
        }
        // After a failure only a sign-out reaches the store: its token must not sign the
        // next start back in.
        if (tokenChanged && (!failure || token.isEmpty())) {
            storeToken();
        }
        // Reads the row on each call, also for an unchanged user, and so decides
        // `settingsUnreadable` anew. The settings are in place before newUser is sent.
        settings.set(loadSettings(userInfo.get()));
        const auto [dir, patients] = userPaths(userInfo.get());
        // The directory depends on the user's id alone, so a refresh of the same user sends no
        // newUser. The exams directory lies inside it and can only change along with it.
        if (dir != userDir) {
            userDir = dir;
            emit q->newUser(userDir,
                            userInfo.get() ? QString::number(userInfo.get()->id) : QString());
            if (patients != patientDir) {
                patientDir = patients;
                emit q->patientDirChanged(patientDir);
            }
        }
        renewImage();
    }

    // An empty token removes the entry instead of storing an empty one. Errors end here as log
    // lines: the held token remains valid for this session, whatever the store did.
    void storeToken() {
        try {
            if (token.isEmpty()) {
                store->remove(tokenSecret);
            } else {
                store->write(tokenSecret, token);
            }
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Failed to store the sign-in token: " << e.what();
            // A token left from before must not sign the next start in as someone else.
            try {
                store->remove(tokenSecret);
            } catch (const std::exception& removal) {
                QOV_LOG(error) << "Failed to remove the sign-in token: " << removal.what();
            }
        }
    }

    // Must run after either the user or the suffix has changed, since the URL is built from both.
    // Without a user it stays empty, and imageChanged is not sent however often the suffix grows.
    void renewImage() {
        const QUrl next = userImageUrl(userInfo.get(), userImageSuffix.get());
        if (next != image) {
            image = next;
            emit q->imageChanged(image);
        }
    }

    // Shared by the list refreshes: the property is set first, then the list is written in a
    // transaction of its own. `key` names the row that loadCloudSettings reads back, while `label`
    // appears only in the log.
    template <class P>
    void updateList(PropertyQt<P>& property, const P& list, const QString& key, const char* label) {
        if (!property.set(list)) {
            return;
        }
        try {
            sql::Transaction transaction(database);
            writeKeyValue(key, cloud::toStored(list));
            transaction.commit();
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Failed to store current " << label << " list (size " << sizeOf(list)
                           << ") in database: " << e.what();
        }
    }
};

UserSettingsCache::UserSettingsCache(const QDir& directory, QObject* parent)
    : UserSettingsCache(directory, secrets::platformStore(directory.absolutePath()), parent) {}

UserSettingsCache::UserSettingsCache(const QDir& directory, std::shared_ptr<secrets::Store> store,
                                     QObject* parent)
    : QObject(parent) {
    // The types are registered before Impl creates the properties that carry them in signals.
    cloud::registerCloudTypes();
    registerUserSettingsType();
    impl_ = std::make_unique<Impl>(this, directory, std::move(store));
}

// Defined here because std::unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
UserSettingsCache::~UserSettingsCache() = default;

QDir UserSettingsCache::directory() const {
    return impl_->directory;
}
const PropertyQt<UserSettingsPtr>& UserSettingsCache::userSettings() const {
    return impl_->settings;
}
const PropertyQt<cloud::UserPtr>& UserSettingsCache::userInfo() const {
    return impl_->userInfo;
}
const PropertyQt<cloud::ReviewersPtr>& UserSettingsCache::reviewers() const {
    return impl_->reviewers;
}
const PropertyQt<cloud::DicomServersPtr>& UserSettingsCache::dicomServers() const {
    return impl_->dicomServers;
}
const PropertyQt<cloud::ProbesPtr>& UserSettingsCache::probesList() const {
    return impl_->probes;
}
const PropertyQt<cloud::AnnotationBundlesPtr>& UserSettingsCache::annotationBundles() const {
    return impl_->annotationBundles;
}
const PropertyQt<cloud::ProtocolsPtr>& UserSettingsCache::protocols() const {
    return impl_->protocols;
}
const PropertyQt<int>& UserSettingsCache::userImageSuffix() const {
    return impl_->userImageSuffix;
}
QUrl UserSettingsCache::host() const {
    return impl_->host;
}
QByteArray UserSettingsCache::token() const {
    return impl_->token;
}
QString UserSettingsCache::patientDir() const {
    return impl_->patientDir;
}
std::pair<QString, QString> UserSettingsCache::currentUser() const {
    const cloud::UserPtr& user = impl_->userInfo.get();
    return {impl_->userDir, user ? QString::number(user->id) : QString()};
}

QString UserSettingsCache::email() const {
    const cloud::UserPtr& user = impl_->userInfo.get();
    return user ? user->email : QString();
}

// Skipping unset and empty parts before joining avoids stray blanks: a user with only a last name
// gets just that, and one with neither gets an empty string.
QString UserSettingsCache::name() const {
    const cloud::UserPtr& user = impl_->userInfo.get();
    if (!user) {
        return {};
    }
    QStringList parts;
    for (const auto& part : {user->first_name, user->last_name}) {
        if (part && !part->isEmpty()) {
            parts << *part;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QUrl UserSettingsCache::image() const {
    return impl_->image;
}

// Depends on the token alone. A user restored without a token is still in userInfo() but does not
// count as signed in.
bool UserSettingsCache::signedIn() const {
    return !impl_->token.isEmpty();
}

void UserSettingsCache::newProbeUsage(QString serial) {
    // Local time, as the usage records expect; the recent live calls are kept in UTC instead.
    impl_->updateProbe(serial, QDateTime::currentDateTime());
}

void UserSettingsCache::newNeedleUsage(NeedleWrapper needle) {
    if (!needle.empty()) {
        impl_->updateNeedle(needle.needle->needle, QDateTime::currentDateTime());
    }
}

void UserSettingsCache::applicationLoaded(QString application, QUuid workflowID, ProbeRef prb) {
    impl_->upateWorkflow(application, workflowID, prb.model, QDateTime::currentDateTime());
}

void UserSettingsCache::changedUser(QUrl host, QByteArray token, cloud::UserPtr userInfo,
                                    cloud::ProbesPtr probeList) {
    // A copy of the pointer. The lists are forgotten only when a held user leaves or is replaced:
    // from user 7 to 9 or to nobody, but not from nobody to 7 or when 7 signs in again.
    const cloud::UserPtr held = impl_->userInfo.get();
    if (held && (!userInfo || userInfo->id != held->id)) {
        // The lists held are the last user's: they go before the next user is announced,
        // and that user's own come with the sign-in's refresh.
        forgetUserLists();
    }
    impl_->changedUser(host, token, userInfo, probeList);
}

void UserSettingsCache::settingsRefresh(cloud::UserPtr userInfo, cloud::ProbesPtr probeList) {
    const cloud::UserPtr& held = impl_->userInfo.get();
    // A refresh can arrive after a sign-out or a change of user; this check keeps it from bringing
    // the earlier user back.
    if (!held || !userInfo || userInfo->id != held->id) {
        return;
    }
    // Host and token are the held values themselves, so they compare equal in Impl::changedUser
    // and only the user record and the probes can change.
    impl_->changedUser(impl_->host, impl_->token, userInfo, probeList);
}

void UserSettingsCache::reviewersRefresh(cloud::ReviewersPtr reviewersList) {
    const cloud::UserPtr& user = impl_->userInfo.get();
    if (reviewersList && user) {
        const auto own = [&](const cloud::Reviewer& r) { return r.id == user->id; };
        // The list is shared and immutable, so it is copied only when there is an entry to drop.
        // With user 7, ids 3, 7, 9 become 3, 9, while 3, 9 is passed on as it is. A null list
        // skips the filter and empties the property.
        if (std::any_of(reviewersList->begin(), reviewersList->end(), own)) {
            std::vector<cloud::Reviewer> others;
            std::remove_copy_if(reviewersList->begin(), reviewersList->end(),
                                std::back_inserter(others), own);
            reviewersList = std::make_shared<const std::vector<cloud::Reviewer>>(std::move(others));
        }
    }
    impl_->updateList(impl_->reviewers, reviewersList, QStringLiteral("reviewers"), "reviewers");
}

void UserSettingsCache::dicomServersRefresh(cloud::DicomServersPtr dicomServersList) {
    impl_->updateList(impl_->dicomServers, dicomServersList, QStringLiteral("dicom_servers"),
                      "DICOM servers");
}

void UserSettingsCache::annotationBundlesRefresh(
    cloud::AnnotationBundlesPtr annotationBundlesList) {
    impl_->updateList(impl_->annotationBundles, annotationBundlesList,
                      QStringLiteral("annotation_bundles"), "annotation bundles");
}

void UserSettingsCache::protocolsRefresh(cloud::ProtocolsPtr protocolsList) {
    impl_->updateList(impl_->protocols, protocolsList, QStringLiteral("protocols"), "protocols");
}

void UserSettingsCache::onPicturesRefreshed() {
    // The suffix has to grow first, because renewImage builds the new URL from it.
    impl_->userImageSuffix.set(impl_->userImageSuffix.get() + 1);
    impl_->renewImage();
}

void UserSettingsCache::signedOut() {
    // Goes to Impl directly, so unlike in a change of user the lists are emptied after the
    // sign-out has been announced. The null probe list clears the probes in the same transaction
    // as the user.
    impl_->changedUser(cloud::defaultCloudUrl(), QByteArray(), nullptr, nullptr);
    forgetUserLists();
}

// Each null goes through updateList, so the stored copy is replaced along with the held one and
// the next start does not bring the old lists back.
void UserSettingsCache::forgetUserLists() {
    reviewersRefresh(nullptr);
    dicomServersRefresh(nullptr);
    annotationBundlesRefresh(nullptr);
}

void UserSettingsCache::setLiveHipaaWarningAccepted(bool accepted) {
    impl_->setLiveHipaaWarningAccepted(accepted);
}

void UserSettingsCache::addRecentLiveCall(QString recipient) {
    if (!recipient.isEmpty()) {
        impl_->addRecentLiveCall(recipient, QDateTime::currentDateTimeUtc());
    }
}

void UserSettingsCache::removeRecentLiveCall(QString recipient) {
    if (!recipient.isEmpty()) {
        impl_->removeRecentLiveCall(recipient);
    }
}

} // namespace qov

#include "moc_UserSettingsCache.cpp"
