#pragma once

// What the run's sources share (InterleaveRun.cpp, which performs, and InterleaveJudge.cpp,
// which judges): the cine's accounts as they come, and readings of them and of captures.

#include "tools/approot/tests/InterleaveRun.h"

#include "core/exam/Capture.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qov::approot::interleave {

struct Run::Accounts {
    mutable std::mutex mutex;
    std::map<std::uint64_t, Account> done;
};

inline std::vector<std::int64_t> timesOf(const std::vector<std::uint64_t>& stamps) {
    return std::vector<std::int64_t>(stamps.begin(), stamps.end());
}

inline std::string text(const QString& value) {
    return value.toStdString();
}

/// The clip's first and last frames; none for a still.
inline bool rangeOf(const exam::Capture& capture, std::int64_t& first, std::int64_t& last) {
    if (!capture.isCine()) {
        return false;
    }
    first = capture.contexts[0].range->first.time;
    last = capture.contexts[0].range->last.time;
    return true;
}

} // namespace qov::approot::interleave
