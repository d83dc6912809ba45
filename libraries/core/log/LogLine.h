#pragma once

#include "core/log/Info.h"
#include "core/log/Level.h"

#include <ostream>
#include <sstream>

namespace qov::log {

/// One record being written: the message is streamed in, and the record is published to
/// the receivers of its level when it goes out of scope. Only built once the site has
/// found its level enabled.
class LogLine {
public:
    LogLine(const char* file, int line, const char* function, Level level);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    std::ostream& stream() noexcept { return text_; }
    Info info() const noexcept { return Info{file_, line_, function_}; }
    Level level() const noexcept { return level_; }

private:
    const char* file_;
    int line_;
    const char* function_;
    Level level_;
    std::ostringstream text_;
};

} // namespace qov::log
