/*
 * Words the time since a last use by picking the largest fitting unit, and formats the current UTC
 * time with fixed digits. Calendar dates decide between days, months and years; elapsed seconds
 * decide the shorter wordings.
 */
#include "gui/records/TimeTexts.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cstdlib>

namespace qov {

namespace {

QString counted(const char* text, const char* comment, qint64 n) {
    return QCoreApplication::translate("workflows", text, comment, static_cast<int>(n));
}

} // namespace

QString lastUsedText(const QDateTime& now, const QDateTime& lastUsed) {
    if (!lastUsed.isValid() || now < lastUsed) {
        return QCoreApplication::translate("workflows", "Never used");
    }
    const qint64 days = std::llabs(lastUsed.date().daysTo(now.date()));
    const qint64 seconds = std::llabs(lastUsed.secsTo(now));
    // Both tests must hold: 23:00 to 01:00 is one calendar day but 7200 seconds, so it falls
    // through to hours. Days start at 43200 seconds, twelve hours.
    if (days != 0 && seconds > 43199) {
        if (days <= 45) {
            return counted("Last used %n day(s) ago", "Days count", days);
        }
        if (days >= 345) {
            // Counted from the year numbers; at least one, so 350 days in one calendar year
            // do not read "0 years".
            const qint64 years = std::llabs(now.date().year() - lastUsed.date().year());
            return counted("Last used %n year(s) ago", "Years count", std::max<qint64>(1, years));
        }
        // Days of the month are ignored: 10 March to 25 April is 46 days and counts as 1. More
        // than 45 days must cross a month's end, so this is never 0.
        const qint64 months = std::llabs(12 * (now.date().year() - lastUsed.date().year()) +
                                         (now.date().month() - lastUsed.date().month()));
        return counted("Last used %n month(s) ago", "Months count", months);
    }
    if (seconds < 60) {
        return QCoreApplication::translate("workflows", "Last used seconds ago");
    }
    if (seconds < 3600) {
        // Half a unit is added to round to the nearest: 89 seconds give 1, 90 give 2, and 3599
        // give 60 minutes.
        return counted("Last used %n minute(s) ago", "Minutes count", (seconds + 30) / 60);
    }
    return counted("Last used %n hour(s) ago", "Hours count", (seconds + 1800) / 3600);
}

QString utcTimestamp() {
    // The scanner reads ASCII digits, whatever the device's language.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                 QStringLiteral("yyyy:MM:dd:HH:mm:ss"));
}

} // namespace qov
