#pragma once

#include <QString>

class QDateTime;
class QTime;

namespace qov::meta {

/// "yyyy-MM-ddTHH:mm:ss.zzz" in the value's own time zone, then "Z" for a zero
/// offset from UTC or "+hh:mm" / "-hh:mm". The one text form of a date-time in data files
/// and logs. An invalid value throws "Attempt to converted invalid datetime to string".
QString dateTimeToText(const QDateTime& value);

/// "HH:mm:ss.zzz"; an invalid time throws as dateTimeToText does.
QString timeToText(const QTime& value);

} // namespace qov::meta
