/*
 * Appends the text of each record the log connection delivers to a mutex-guarded vector, which a
 * test reads as a copy.
 */
#pragma once

#include "core/log/Hub.h"

#include <mutex>
#include <string>
#include <vector>

namespace qov::test {

/// Collects the records of one level while it lives.
class LogRecords {
public:
    explicit LogRecords(log::Level level = log::Level::error)
        : connection_(log::connect(level, [this](const log::Info&, const auto& text) {
              const std::lock_guard<std::mutex> lock(mutex_);
              texts_.push_back(*text);
          })) {}

    std::vector<std::string> texts() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    // Declared last, so it is made after the mutex and vector its callback uses and destroyed
    // before them.
    log::Connection connection_;
};

} // namespace qov::test
