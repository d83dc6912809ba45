#pragma once

// Date-time texts of the application layer: how long ago something was last used, shown
// beside probes and needle selections, and the UTC stamp sent to scanners.

#include <QDateTime>
#include <QString>

namespace qov {

/// The translated "Last used … ago" wording (context "workflows"); "Never used" when
/// `lastUsed` is invalid or later than `now`. Callers pass the local time as `now`.
QString lastUsedText(const QDateTime& now, const QDateTime& lastUsed);

/// The current UTC time as "yyyy:MM:dd:HH:mm:ss".
QString utcTimestamp();

} // namespace qov
