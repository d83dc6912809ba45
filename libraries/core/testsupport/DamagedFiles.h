#pragma once

// Damaged forms of a store's file, for the tests that check a store keeps a file it cannot
// read untouched and says so.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vector>

namespace qov::test {

struct DamagedFile {
    const char* name;
    QByteArray bytes;
};

/// A file that is no database at all, and the sound database `sound` cut short: at its
/// half, after its first page and inside its 100-byte header.
inline std::vector<DamagedFile> damagedDatabases(const QByteArray& sound) {
    return {{"not a database", QByteArray("settings that are no database\n").repeated(40)},
            {"cut at its half", sound.left(sound.size() / 2)},
            {"cut after its first page", sound.left(4096)},
            {"cut inside its header", sound.left(60)}};
}

/// The whole file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Replaces the file's content; false when it cannot be written.
inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace qov::test
