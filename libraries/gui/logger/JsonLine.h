#pragma once

#include "core/log/Info.h"
#include "core/log/Level.h"

class QDateTime;
class QString;
class QTextStream;

namespace qov::log {

/// Writes one record as a JSON object on a line of its own, with the keys "timestamp",
/// "info" ("file", "function", "line"), "level" and "message", and flushes the stream.
void writeJsonLine(QTextStream& stream, const QDateTime& time, const Info& info, Level level,
                   const QString& message);

} // namespace qov::log
