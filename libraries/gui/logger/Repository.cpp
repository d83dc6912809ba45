#include "gui/logger/Repository.h"

#include "core/log/Clock.h"
#include "core/util/DirectorySize.h"
#include "core/zip/Archive.h"
#include "gui/logger/JsonLine.h"
#include "gui/logger/LogFiles.h"
#include "gui/logger/SessionFolder.h"
#include "gui/logger/Stream.h"
#include "gui/logger/VersionInfo.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <string>
#include <utility>
#include <vector>

namespace qov::log {

namespace {

constexpr char monitorHeader[] =
    "time, imaging, fr, battery, temp, degrees, wifi, entropy, fan_detected, fan_enabled";

void writeNothing(QTextStream&, const QDateTime&) {}

void writeMonitorHeader(QTextStream& stream, const QDateTime&) {
    stream << monitorHeader << '\n';
    stream.flush();
}

/// A status row is the message alone. Control characters become blanks so that a row
/// stays one line.
void writeMonitorRow(QTextStream& stream, const QDateTime&, const Info&, Level,
                     const QString& message) {
    QString row = message;
    for (QChar& c : row) {
        if (c.unicode() < 0x20) {
            c = QLatin1Char(' ');
        }
    }
    stream << row << '\n';
    stream.flush();
}

/// The scanner's name comes from the scanner or the cloud: separators and control characters
/// become '_' so that the name always stays one plain file inside the session folder.
QString scannerFileName(const QString& scanner, const char* base) {
    QString prefix = scanner.isEmpty() ? QStringLiteral("unknown") : scanner;
    for (QChar& c : prefix) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) {
            c = QLatin1Char('_');
        }
    }
    return QStringLiteral("%1_%2").arg(prefix, QLatin1String(base));
}

} // namespace

struct Repository::Impl {
    struct ScannerStreams {
        QString name;
        Stream main;
        Stream monitor;
    };

    Impl(const QDir& givenRoot, Clock given)
        : root(givenRoot), clock(given ? std::move(given) : Clock(&log::now)),
          events(session, QStringLiteral("events.log"), &writeVersionInfo, &writeJsonLine) {
        session.update(root, now());
        QDir().mkpath(root.path());
    }

    QDateTime now() const { return localDateTime(clock()); }

    /// The repository's own note, written like any record so that it folds.
    void note(const QDateTime& time, const char* function, int line, const char* text) {
        session.update(root, time);
        events.write(time, Info{__FILE__, line, function}, Level::info, text);
    }

    void openScannerStreams(const QString& name, const QDateTime& time) {
        if (scanner) {
            scanner->main.flushRepeat(time);
            scanner->monitor.flushRepeat(time);
        }
        scanner.reset();
        scanner.reset(new ScannerStreams{
            name,
            {session, scannerFileName(name, "quorvel.log"), &writeNothing, &writeJsonLine},
            {session, scannerFileName(name, "monitor.log"), &writeMonitorHeader,
             &writeMonitorRow}});
    }

    QDir root;
    Clock clock;
    SessionFolder session;
    Stream events;
    std::unique_ptr<ScannerStreams> scanner;
};

Repository::Repository(const QDir& root, Clock clock)
    : impl_(std::make_unique<Impl>(root, std::move(clock))) {}

Repository::~Repository() {
    // A run of repeats still pending at the end is not lost.
    const QDateTime now = impl_->now();
    impl_->events.flushRepeat(now);
    if (impl_->scanner) {
        impl_->scanner->main.flushRepeat(now);
        impl_->scanner->monitor.flushRepeat(now);
    }
}

void Repository::write(const QDateTime& time, const Info& info, Level level,
                       const std::string& text) {
    impl_->session.update(impl_->root, time);
    impl_->events.write(time, info, level, text);
}

void Repository::writeScannerEntry(const QString& scanner, const QDateTime& time, const Info& info,
                                   Level level, const std::string& text) {
    // Scanner files follow the session folder on their next write; they never move it.
    if (!impl_->scanner || impl_->scanner->name != scanner) {
        impl_->openScannerStreams(scanner, time);
    }
    Stream& stream = level == Level::monitor ? impl_->scanner->monitor : impl_->scanner->main;
    stream.write(time, info, level, text);
}

qint64 Repository::size() const {
    return directorySize(impl_->root);
}

void Repository::clearLogs(const QDate& cutoff) {
    impl_->note(impl_->now(), "clearLogs", __LINE__, "Clearing logs...");
    files::removeDaysBefore(impl_->root, cutoff);
    files::capLogFiles(impl_->root);
}

void Repository::zipLogs(const QString& archivePath) {
    impl_->note(impl_->now(), "zipLogs", __LINE__, "Zipping logs...");
    files::capLogFiles(impl_->root);

    const QString root = impl_->root.absolutePath();
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    std::vector<std::string> names;
    for (const QString& file : files::filesBelow(impl_->root)) {
        // An earlier archive at the same path is being replaced, not packed into the new one.
        if (file != archive) {
            names.push_back(QFile::encodeName(impl_->root.relativeFilePath(file)).toStdString());
        }
    }
    zip::compress(names, QFile::encodeName(root).toStdString(),
                  QFile::encodeName(archivePath).toStdString(), {});
}

} // namespace qov::log
