#pragma once

// Helpers of the log writer tests: a clock that the test moves, and readers of log files.

#include "gui/logger/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>

namespace qov::log::test {

/// Local milliseconds since the epoch of a wall-clock date and time.
inline std::int64_t localMs(int year, int month, int day, int hour = 12, int minute = 0,
                            int second = 0, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec))
        .toMSecsSinceEpoch();
}

inline QDateTime localTime(int year, int month, int day, int hour = 12, int minute = 0,
                           int second = 0, int msec = 0) {
    return QDateTime::fromMSecsSinceEpoch(localMs(year, month, day, hour, minute, second, msec));
}

/// A clock that stands still until the test sets it; safe to read from any thread.
class ManualClock {
public:
    explicit ManualClock(std::int64_t ms) : now_(std::make_shared<std::atomic<std::int64_t>>(ms)) {}
    void set(std::int64_t ms) { now_->store(ms); }
    Clock clock() const {
        return [now = now_] { return now->load(); };
    }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The lines of a file without their newlines; the file must end with one.
inline QList<QByteArray> readLines(const QString& path) {
    QList<QByteArray> lines = readAll(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

/// A JSON line as an object; an empty object when the line is not valid JSON.
inline QJsonObject parse(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
}

inline QString message(const QByteArray& line) {
    return parse(line).value(QStringLiteral("message")).toString();
}

/// The folder names directly below a directory, sorted.
inline QStringList subfolders(const QString& path) {
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace qov::log::test

// Readable failure messages for the Qt types the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QJsonValue& value, std::ostream* out) {
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
