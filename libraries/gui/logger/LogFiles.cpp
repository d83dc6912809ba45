#include "gui/logger/LogFiles.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace qov::log::files {

namespace {

constexpr QDir::Filters subfolders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;

/// The month of a "yyyy-MM" folder name, or an invalid date for any other name.
QDate monthOf(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A([0-9]{4})-([0-9]{2})\\z"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return {};
    }
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1);
}

/// The date of a "dd" folder in the month, or an invalid date.
QDate dayOf(const QDate& month, const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{2}\\z"));
    if (!pattern.match(name).hasMatch()) {
        return {};
    }
    return QDate(month.year(), month.month(), name.toInt());
}

/// Where the file is cut: just after its last newline within the limit, or at 0 when
/// there is none, so that lines appended later never continue a cut-off line.
qint64 cutPosition(QFile& file, qint64 limit) {
    constexpr qint64 block = 65536;
    qint64 end = limit;
    QByteArray buffer;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - block);
        if (!file.seek(start)) {
            return 0;
        }
        buffer = file.read(end - start);
        const int newline = buffer.lastIndexOf('\n');
        if (newline >= 0) {
            return start + newline + 1;
        }
        if (buffer.size() != end - start) {
            return 0;
        }
        end = start;
    }
    return 0;
}

} // namespace

void removeDaysBefore(const QDir& root, const QDate& cutoff) {
    for (const QString& monthName : root.entryList(subfolders)) {
        const QDate month = monthOf(monthName);
        if (!month.isValid()) {
            continue;
        }
        QDir monthDir(root.filePath(monthName));
        for (const QString& dayName : monthDir.entryList(subfolders)) {
            const QDate day = dayOf(month, dayName);
            if (day.isValid() && day < cutoff) {
                QDir(monthDir.filePath(dayName)).removeRecursively();
            }
        }
        if (monthDir.entryList(subfolders).isEmpty()) {
            monthDir.removeRecursively();
        }
    }
}

void capLogFiles(const QDir& root, qint64 limit) {
    QDirIterator it(root.absolutePath(), {QStringLiteral("*.log")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() <= limit) {
            continue;
        }
        QFile file(it.filePath());
        if (file.open(QIODevice::ReadWrite)) {
            file.resize(cutPosition(file, limit));
        }
    }
}

QStringList filesBelow(const QDir& root) {
    QStringList files;
    QDirIterator it(root.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    return files;
}

} // namespace qov::log::files
