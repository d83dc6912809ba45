#pragma once

// Pieces shared by the JSON log line writers.

#include "core/log/Level.h"

#include <QLatin1String>

class QDateTime;
class QString;
class QTextStream;

namespace qov::log::json {

/// Writes the text between double quotes, escaped so that nothing in it can end the
/// string or the line: backslash and quote get a backslash, the usual control characters
/// their short escapes, every other character below 0x20 a \u00XX escape.
void writeString(QTextStream& out, const QString& text);
/// The same for a byte string taken as Latin-1, one character per byte.
void writeString(QTextStream& out, QLatin1String text);

/// Writes "key": followed by the quoted value.
void writeField(QTextStream& out, QLatin1String key, const QString& value);
void writeField(QTextStream& out, QLatin1String key, QLatin1String value);

/// "yyyy-MM-ddTHH:mm:ss.zzz" and "Z" for a zero offset from UTC, else the signed offset
/// "+HH:mm"; "unknown" for an invalid time.
QString timestampText(const QDateTime& time);

/// The level's name, or "unknown" for a value without one.
QLatin1String levelName(Level level) noexcept;

} // namespace qov::log::json
