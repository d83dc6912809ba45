/*
 * Renders date-times and times as fixed-format text, refusing invalid values through one shared
 * throwing helper before any formatting is done.
 */
#include "core/metaqt/DateTimeText.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <cstdlib>
#include <stdexcept>

namespace qov::meta {

namespace {

[[noreturn]] void throwInvalidDateTime() {
    throw std::runtime_error("Attempt to converted invalid datetime to string");
}

} // namespace

QString dateTimeToText(const QDateTime& value) {
    if (!value.isValid()) {
        throwInvalidDateTime();
    }
    // The C locale keeps the digits ASCII whatever the user's locale.
    QString text = QLocale::c().toString(value, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    const int offset = value.offsetFromUtc();
    if (offset == 0) {
        return text + QLatin1Char('Z');
    }
    // The offset is in seconds, positive east of UTC: -12600 becomes 210 minutes and so "-03:30".
    // Taking the absolute value first keeps the sign out of both the quotient and the remainder.
    const int minutes = std::abs(offset) / 60;
    return text + QStringLiteral("%1%2:%3")
                      .arg(offset > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                      .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                      .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString timeToText(const QTime& value) {
    if (!value.isValid()) {
        throwInvalidDateTime();
    }
    return QLocale::c().toString(value, QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace qov::meta
