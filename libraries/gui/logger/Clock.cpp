#include "gui/logger/Clock.h"

#include <QDateTime>

namespace qov::log {

QDateTime localDateTime(std::int64_t ms) {
    // One conversion through the time zone; the offset then follows from plain arithmetic,
    // and a time fixed to its offset answers date, time and offset without the zone again.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const qint64 wall = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC,
                                          static_cast<int>((wall - ms) / 1000));
}

} // namespace qov::log
