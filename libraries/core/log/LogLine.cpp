#include "core/log/LogLine.h"

#include "core/log/Log.h"
#include "core/log/Path.h"

#include <locale>

namespace qov::log {

LogLine::LogLine(const char* file, int line, const char* function, Level level)
    : file_(shortenPath(file)), line_(line), function_(function), level_(level) {
    // The application sets the process locale; numbers in logs must not follow it.
    text_.imbue(std::locale::classic());
}

LogLine::~LogLine() {
    try {
        publish(level_, info(), text_.str());
    } catch (...) {
        // A log statement never throws, whatever a receiver does.
    }
}

} // namespace qov::log
