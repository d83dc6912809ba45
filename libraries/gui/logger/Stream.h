#pragma once

#include "gui/logger/Repository.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTextStream;

namespace qov::log {

/// One log file of the session folder. It opens the file at its first write (and again
/// in the new folder after a change of date), writes the header line on each open and
/// folds runs of identical records into a " x N" note.
class Repository::Stream {
public:
    using HeaderWriter = std::function<void(QTextStream&, const QDateTime&)>;
    using LineWriter =
        std::function<void(QTextStream&, const QDateTime&, const Info&, Level, const QString&)>;

    Stream(const SessionFolder& folder, QString fileName, HeaderWriter header, LineWriter line);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// Writes a record, or counts it when it repeats the last one. Dropped when the file
    /// cannot be opened; the next record tries again.
    void write(const QDateTime& time, const Info& info, Level level, const std::string& text);
    /// Writes the " x N" note of a pending run of repeats, stamped with the time given.
    void flushRepeat(const QDateTime& time);

private:
    struct OpenFile;
    struct LastRecord {
        std::string file;
        int line;
        std::string function;
        Level level;
        std::string message;
        int count;
    };

    bool countRepeat(const Info& info, Level level, const std::string& text);
    void reopen(const QString* closingNote, const QString* openingNote);
    void printInfo(const QDateTime& time, const QString& note);

    const SessionFolder* folder_;
    QString fileName_;
    std::unique_ptr<OpenFile> file_;
    std::optional<LastRecord> last_;
    HeaderWriter header_;
    LineWriter line_;
};

} // namespace qov::log
