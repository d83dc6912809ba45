#pragma once

// The pictures of users and the logos of institutions: two lists in memory, each published
// whole on every change and mirrored into a table of "user_pictures.sqlite3". The database
// work runs in order on a worker thread of the cache's own.

#include "gui/cloud/records/UserPicture.h"

#include <QByteArray>
#include <QDir>
#include <QObject>

#include <cstdint>
#include <memory>

namespace qov {

class FunctionQueue;

class UserPictureCache : public QObject {
    Q_OBJECT
public:
    /// Returns at once: the worker creates the directory, opens the database and loads
    /// both lists, which arrive through `queue` (it must post into the cache's thread).
    UserPictureCache(const QDir& directory, std::shared_ptr<FunctionQueue> queue,
                     QObject* parent = nullptr);
    /// Waits for the database work already queued.
    ~UserPictureCache() override;

signals:
    /// The whole new users' list; null after `clear`.
    void usersChanged(cloud::UserPicturesPtr pictures);
    void institutionsChanged(cloud::UserPicturesPtr pictures);

public slots:
    /// Adds a picture or replaces the bytes held for its id. Empty bytes never replace
    /// bytes already held.
    void addUser(std::int32_t id, QByteArray data);
    /// The same for each entry in order (a repeated id ends with its later bytes); a null
    /// batch does nothing.
    void addUsers(cloud::UserPicturesPtr toAdd);
    void addInstitutions(cloud::UserPicturesPtr toAdd);
    /// Forgets every picture of both kinds, in memory and in the database.
    void clear();

private:
    void loaded(cloud::UserPicturesPtr users, cloud::UserPicturesPtr institutions);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
