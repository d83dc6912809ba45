#pragma once

#include "core/log/Level.h"
#include "gui/logger/Clock.h"

#include <QtGlobal>

#include <boost/optional.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDir;
class QString;

namespace qov::log {

struct Entries;

/// The application's log writer. It listens to the chosen levels and writes every record,
/// with its receipt time, from one thread of its own; a logging thread only stamps the
/// record and queues it. Size queries, clearing, zipping and scanner entries run on that
/// thread too, in the order asked. Callbacks run on the worker thread.
///
/// Construction, destruction and setLevels belong to one thread, the owner's.
class Worker {
public:
    using SizeCallback = std::function<void(qint64 bytes)>;
    using DoneCallback = std::function<void()>;
    /// Called once the archive is written, or with the reason it could not be.
    using ZipCallback = std::function<void(const boost::optional<std::string>& error)>;

    /// Opens a new session folder below root and connects the levels. The clock defaults
    /// to the wall clock.
    Worker(const std::vector<Level>& levels, const QDir& root, Clock clock = {});
    /// Disconnects, writes what is queued, then closes the files.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    /// Listens to these levels instead; a level given twice is written twice.
    void setLevels(const std::vector<Level>& levels);

    /// Answers the bytes in all files below the log root.
    void logsSize(SizeCallback callback);
    void size(SizeCallback callback) { logsSize(std::move(callback)); }

    /// Deletes the day folders older than seven days before today (taken now), caps the
    /// log files, then calls back.
    void clearLogs(DoneCallback callback);
    void clear(DoneCallback callback) { clearLogs(std::move(callback)); }

    /// Packs every file below the log root into a new archive at the path.
    void zipLogs(const QString& archivePath, ZipCallback callback);

    /// Writes a scanner's batch of entries to that scanner's files.
    void writeEntries(const QString& scanner, std::shared_ptr<const Entries> entries);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::log
