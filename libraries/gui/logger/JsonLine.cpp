/*
 * Builds a log record as JSON by hand, straight into the stream: the json helpers quote and escape
 * the text values, while braces and commas are written literally here.
 */
#include "gui/logger/JsonLine.h"

#include "core/log/Path.h"
#include "gui/logger/JsonText.h"

#include <QDateTime>
#include <QString>
#include <QTextStream>

namespace qov::log {

namespace {
// A null pointer becomes an empty string. The result only points at the text, which must outlive
// it.
QLatin1String latin1(const char* text) {
    return QLatin1String(text != nullptr ? text : "");
}
} // namespace

void writeJsonLine(QTextStream& stream, const QDateTime& time, const Info& info, Level level,
                   const QString& message) {
    stream << '{';
    json::writeField(stream, QLatin1String("timestamp"), json::timestampText(time));
    stream << ",\"info\":{";
    json::writeField(stream, QLatin1String("file"), latin1(shortenPath(info.file)));
    stream << ',';
    json::writeField(stream, QLatin1String("function"), latin1(info.function));
    stream << ",\"line\":" << info.line << "},";
    json::writeField(stream, QLatin1String("level"), json::levelName(level));
    stream << ',';
    json::writeField(stream, QLatin1String("message"), message);
    stream << "}\n";
    stream.flush();
}

} // namespace qov::log
