#include "gui/logger/SessionFolder.h"

#include <QRegularExpression>
#include <QString>

namespace qov::log {

namespace {

QString dayPath(const QDate& date) {
    return QStringLiteral("%1-%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

/// The highest session number in use plus one. Numbers are compared as numbers, so
/// "Session 1000" follows "Session 999" instead of being chosen again.
qulonglong nextSessionNumber(const QDir& day) {
    static const QRegularExpression pattern(QStringLiteral("\\ASession ([0-9]+)\\z"));
    qulonglong highest = 0;
    const QStringList names = day.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        bool ok = false;
        const qulonglong number = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
        if (ok && number > highest) {
            highest = number;
        }
    }
    return highest + 1;
}

} // namespace

bool Repository::SessionFolder::update(const QDir& root, const QDateTime& time) {
    if (!time.isValid() || (time_.isValid() && time_.date() >= time.date())) {
        return false;
    }
    // Failures to create folders show later, when a file cannot be opened there.
    const QDir day(root.filePath(dayPath(time.date())));
    QDir().mkpath(day.path());
    const QString name =
        QStringLiteral("Session %1").arg(nextSessionNumber(day), 3, 10, QLatin1Char('0'));
    day.mkdir(name);
    dir_ = QDir(day.filePath(name));
    time_ = time;
    return true;
}

} // namespace qov::log
