#pragma once

class QDateTime;
class QTextStream;

namespace qov::log {

/// Writes the "Version info" record that opens every events file: the build's version and
/// commit, the operating system and the device, as one JSON line; flushes the stream.
void writeVersionInfo(QTextStream& stream, const QDateTime& time);

} // namespace qov::log
