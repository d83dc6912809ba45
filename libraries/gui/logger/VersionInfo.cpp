/*
 * Writes the header record of an events file by hand, in the layout of an ordinary JSON record
 * plus extra fields for build, system and device, so that one reader can take both. It has the
 * signature of a stream's header writer and runs each time such a file is opened.
 */
#include "gui/logger/VersionInfo.h"

#include "core/log/Path.h"
#include "core/util/Version.h"
#include "gui/logger/Device.h"
#include "gui/logger/JsonText.h"

#include <QDateTime>
#include <QString>
#include <QSysInfo>
#include <QTextStream>

namespace qov::log {

void writeVersionInfo(QTextStream& stream, const QDateTime& time) {
    using json::writeField;
    stream << '{';
    writeField(stream, QLatin1String("timestamp"), json::timestampText(time));
    stream << ",\"info\":{";
    writeField(stream, QLatin1String("file"), QLatin1String(shortenPath(__FILE__)));
    // The line number is that of this statement. Unlike ordinary records, "info" has no "function"
    // key here.
    stream << ",\"line\":" << __LINE__ << "},";
    writeField(stream, QLatin1String("level"), json::levelName(Level::info));
    stream << ',';
    writeField(stream, QLatin1String("message"), QLatin1String("Version info"));
    stream << ',';
    writeField(stream, QLatin1String("app_version"), QLatin1String(version::fullVersion()));
    stream << ',';
    writeField(stream, QLatin1String("commit_id"), QLatin1String(version::commitId()));
    stream << ',';
    writeField(stream, QLatin1String("os_name"), QSysInfo::productType());
    stream << ',';
    writeField(stream, QLatin1String("os_version"), QSysInfo::productVersion());
    stream << ',';
    writeField(stream, QLatin1String("device"), deviceName());
    stream << "}\n";
    stream.flush();
}

} // namespace qov::log
