#pragma once

#include "core/log/Info.h"
#include "core/log/Level.h"
#include "gui/logger/Clock.h"

#include <QtGlobal>

#include <memory>
#include <string>

class QDate;
class QDateTime;
class QDir;
class QString;

namespace qov::log {

/// Everything below the log root: one folder per day ("yyyy-MM/dd") holding one
/// "Session NNN" folder per run and per change of date, each with "events.log" and the
/// current scanner's logs. Runs of identical records are folded into one line and a
/// " x N" note. Single-threaded: only the log worker's thread calls it.
class Repository {
public:
    class SessionFolder;
    class Stream;

    /// Chooses today's session folder at once; the files open at their first write. The
    /// clock defaults to the wall clock.
    explicit Repository(const QDir& root, Clock clock = {});
    /// Writes pending repeat notes and closes the files.
    ~Repository();
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    /// An application record, filed by its (local) time.
    void write(const QDateTime& time, const Info& info, Level level, const std::string& text);
    /// A scanner's entry: level 7 rows go to its status file, the rest to its JSON log.
    void writeScannerEntry(const QString& scanner, const QDateTime& time, const Info& info,
                           Level level, const std::string& text);

    /// Bytes in all files below the root.
    qint64 size() const;
    /// Deletes the day folders dated before the cut-off (and month folders left without
    /// days), then caps the log files.
    void clearLogs(const QDate& cutoff);
    /// Caps the log files and packs every file below the root into a new archive, under
    /// names relative to the root. Throws std::runtime_error when the archive fails.
    void zipLogs(const QString& archivePath);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::log
